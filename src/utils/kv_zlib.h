#pragma once
// zlib streams (RFC 1950 wrapper around deflate data): every blob column of the database and the
// compressed built-in resources are kept this way.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv_exceptions.h"

namespace kv {

// The bytes could not be compressed or are not a complete zlib stream.
class EZLibError : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EZLibError"; }
};

// Compresses the bytes into one zlib stream. compressionSetting is the "COMPRESSION_LEVEL"
// setting, clamped to 0..3: 0 stores without compression, 1 is the fastest level, 2 zlib's default
// level, 3 the best compression.
std::string ZCompress(std::string_view bytes, int32_t compressionSetting);

// Inflates one zlib stream, 16384 bytes of output at a time. Empty input (an empty column) gives
// empty output; bytes after the end of the stream are ignored. Input that is not a zlib stream, is
// damaged or ends before the stream does raises EZLibError.
std::string ZInflate(std::string_view zbytes);

}  // namespace kv
