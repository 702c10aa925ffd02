/*
 * Turns a byte string into one zlib stream and back, collecting output in 16384-byte chunks. Both
 * functions hand zlib their input in pieces no longer than uInt can count, end the zlib state
 * through a scope guard on every exit, and raise EZLibError with zlib's message or return code.
 */
#include "kv_zlib.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace kv {
namespace {

constexpr size_t kChunk = 16384;
// zlib counts its input in uInt; longer input is handed over piece by piece.
constexpr size_t kMaxPiece = std::numeric_limits<uInt>::max();

int LevelOf(int32_t setting) {
  // The setting picks a table entry after clamping: for example, 7 clamps to 3 and gives level 9,
  // and -1 clamps to 0 and stores without compression.
  constexpr std::array<int, 4> levels = {0, 1, Z_DEFAULT_COMPRESSION, 9};
  return levels[static_cast<size_t>(std::clamp<int32_t>(setting, 0, 3))];
}

std::string Reason(const z_stream& zs, int rc) {
  // zlib can leave msg null, so the numeric code is reported instead.
  return zs.msg ? zs.msg : "zlib code " + std::to_string(rc);
}

// Ends the zlib state however the caller leaves.
template <int (*End)(z_streamp)>
struct TZGuard {
  z_stream& Zs;
  ~TZGuard() { End(&Zs); }
};

// Hands the next piece of input to zlib; false when none is left.
bool Feed(z_stream& zs, std::string_view& rest) {
  const size_t piece = std::min(rest.size(), kMaxPiece);
  // zlib only reads through next_in, so casting away const leaves the caller's bytes unchanged.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
  zs.avail_in = static_cast<uInt>(piece);
  rest.remove_prefix(piece);
  return piece > 0;
}

}  // namespace

std::string ZCompress(std::string_view bytes, int32_t compressionSetting) {
  z_stream zs{};
  const int init = deflateInit(&zs, LevelOf(compressionSetting));
  if (init != Z_OK) throw EZLibError("Ошибка сжатия данных: " + Reason(zs, init));
  TZGuard<deflateEnd> guard{zs};

  std::string out;
  std::array<char, kChunk> chunk;
  std::string_view rest = bytes;
  int flush = Z_NO_FLUSH;
  do {
    Feed(zs, rest);
    // Z_FINISH goes only with the last piece; empty input still makes one pass and yields a valid
    // empty stream.
    flush = rest.empty() ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
      zs.avail_out = static_cast<uInt>(chunk.size());
      const int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) throw EZLibError("Ошибка сжатия данных: " + Reason(zs, rc));
      // A completely filled chunk means deflate may hold more output, so the inner loop repeats.
      out.append(chunk.data(), chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  return out;
}

std::string ZInflate(std::string_view zbytes) {
  // An empty column holds no stream at all, so it is not reported as truncated.
  if (zbytes.empty()) return {};
  z_stream zs{};
  const int init = inflateInit(&zs);
  if (init != Z_OK) throw EZLibError("Ошибка распаковки данных: " + Reason(zs, init));
  TZGuard<inflateEnd> guard{zs};

  std::string out;
  std::array<char, kChunk> chunk;
  std::string_view rest = zbytes;
  int rc = Z_OK;
  // Feeding stops at Z_STREAM_END, which leaves any trailing bytes unread.
  while (rc != Z_STREAM_END && Feed(zs, rest)) {
    do {
      zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
      zs.avail_out = static_cast<uInt>(chunk.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        const std::string reason = rc == Z_NEED_DICT ? "нужен словарь сжатия" : Reason(zs, rc);
        throw EZLibError("Сжатые данные повреждены: " + reason);
      }
      out.append(chunk.data(), chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0 && rc != Z_STREAM_END);
  }
  // The input ran out before zlib saw the stream's end.
  if (rc != Z_STREAM_END) throw EZLibError("Сжатые данные оборваны: поток zlib не завершён");
  return out;
}

}  // namespace kv
