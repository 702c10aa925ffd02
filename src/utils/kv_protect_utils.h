#pragma once
// Enciphering of short secrets kept in the configuration (the stored database password), and the
// hexadecimal text that carries binary values in INI files.
//
// The cipher is libsodium's secretbox (XSalsa20 with a Poly1305 tag). Its 32-byte key is the BLAKE2b
// hash (crypto_generichash) of the key text, and each result begins with its own random 24-byte
// nonce, so enciphering the same text twice gives different bytes. Bytes travel in std::string.
#include <string>
#include <string_view>

namespace kv {

// nonce (24 bytes) + tag (16 bytes) + one enciphered byte per byte of text.
std::string Q128_EncodeString(std::string_view text, std::string_view key);
// The text back. Data shorter than a nonce and a tag, data enciphered with another key and damaged
// data raise EKvException; nothing is returned in part.
std::string Q128_DecodeString(std::string_view data, std::string_view key);

// Two upper-case hexadecimal digits per byte: "\x0A\xFF" -> "0AFF".
std::string BinToHexStr(std::string_view bytes);
// Pairs of hexadecimal digits (either case) to bytes; a trailing odd digit is ignored. A pair that is
// not hexadecimal raises EConvertError.
std::string HexStrToBin(std::string_view text);

}  // namespace kv
