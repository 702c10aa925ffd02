/*
 * Enciphers and deciphers short strings with libsodium's secretbox, and converts bytes to and from
 * hexadecimal text. Both cipher functions first call SureSodium, then build a TBoxKey from the key
 * text, which hashes it to the secretbox key and wipes that key in its destructor. Encoding lays
 * out one buffer as the nonce followed by the tag and ciphertext written by crypto_secretbox_easy.
 * Decoding splits the same layout back and lets crypto_secretbox_open_easy check the tag before
 * any text is returned. The hexadecimal helpers do not depend on the cipher.
 */
#include "kv_protect_utils.h"

#include <sodium.h>

#include <array>

#include "kv_exceptions.h"
#include "kv_format.h"

namespace kv {

namespace {

// Bytes a result adds to its text: 24 nonce + 16 tag = 40, so a 10-byte text enciphers to 50
// bytes.
constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// sodium_init chooses the fastest routines and seeds the random generator; the first caller runs it
// once for every thread.
void SureSodium() {
  // A function-local static is initialised once even when first callers race, so sodium_init runs
  // a single time; it returns 0 on success, 1 when already initialised and -1 on failure.
  static const int initialised = sodium_init();
  // A failed result stays in the static, so every later call throws again instead of retrying.
  if (initialised < 0) throw EKvException("The cipher library cannot be initialised (sodium_init failed)");
}

// The secretbox key: a 32-byte BLAKE2b hash of the key text; wiped when it goes out of scope.
class TBoxKey {
 public:
  explicit TBoxKey(std::string_view key) {
    // With no hash key (nullptr, 0) this is unkeyed BLAKE2b with an output of
    // crypto_secretbox_KEYBYTES (32) bytes.
    crypto_generichash(FBytes.data(), FBytes.size(), reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
  }
  ~TBoxKey() { sodium_memzero(FBytes.data(), FBytes.size()); }
  // Copying is deleted so the key bytes exist in one place only, the one the destructor wipes.
  TBoxKey(const TBoxKey&) = delete;
  TBoxKey& operator=(const TBoxKey&) = delete;
  const unsigned char* Data() const { return FBytes.data(); }

 private:
  std::array<unsigned char, crypto_secretbox_KEYBYTES> FBytes{};
};

// Views the string's characters as the unsigned bytes the libsodium calls take.
unsigned char* Bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}
const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Gives 0-15 for one hexadecimal digit of either case and -1 for any other character; HexStrToBin
// uses -1 to refuse a pair.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string Q128_EncodeString(std::string_view text, std::string_view key) {
  SureSodium();
  const TBoxKey boxKey(key);
  // A single allocation for the whole result: the nonce at offset 0, then the box (16-byte tag
  // followed by the ciphertext), which crypto_secretbox_easy writes in place.
  std::string data(kOverhead + text.size(), '\0');
  unsigned char* nonce = Bytes(data);
  // A fresh random nonce on each call is what makes two encodings of the same text differ.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, Bytes(text), text.size(), nonce, boxKey.Data());
  return data;
}

std::string Q128_DecodeString(std::string_view data, std::string_view key) {
  SureSodium();
  // Checked before any arithmetic, because with fewer than 40 bytes the text size computed below
  // would wrap around.
  if (data.size() < kOverhead)
    throw EKvException(
        Format("Enciphered data is too short: %zu bytes, at least %zu expected", data.size(), kOverhead));
  const TBoxKey boxKey(key);
  const unsigned char* nonce = Bytes(data);
  const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
  // The box is the tag plus the ciphertext, everything after the nonce; for 50 bytes of data
  // boxSize is 26 and the text is 10 bytes.
  const std::size_t boxSize = data.size() - crypto_secretbox_NONCEBYTES;
  std::string text(boxSize - crypto_secretbox_MACBYTES, '\0');
  // A non-zero result means the tag did not verify with this key and nonce.
  if (crypto_secretbox_open_easy(Bytes(text), box, boxSize, nonce, boxKey.Data()) != 0) {
    // The output buffer is wiped before throwing so no plaintext bytes are left behind in it.
    sodium_memzero(text.data(), text.size());
    throw EKvException("Enciphered data cannot be deciphered: another key, or the data is damaged");
  }
  return text;
}

std::string BinToHexStr(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first: byte 0xA5 gives 'A' and then '5'.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string HexStrToBin(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  // Stepping by pairs while i + 1 is in range: "ABC" gives the single byte 0xAB.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0)
      throw EConvertError("'" + std::string(text.substr(i, 2)) + "' is not a valid hexadecimal value");
    // hi * 16 + lo: 'F', 'f' gives 255, then narrowed to char.
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

}  // namespace kv
