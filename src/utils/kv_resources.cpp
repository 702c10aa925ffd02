#include "kv_resources.h"

#include <zlib.h>

#include <map>
#include <mutex>

#include "kv_exceptions.h"

namespace kv {
namespace {

struct TRegistry {
  std::mutex Lock;
  std::map<std::string, TResourceData, std::less<>> Items;
};

TRegistry& Registry() {
  static TRegistry registry;  // built on first use, so registration order at start-up does not matter
  return registry;
}

std::string Inflate(const std::string& name, const TResourceData& res) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EKvException("Ошибка распаковки ресурса [" + name + "]");
  zs.next_in = const_cast<Bytef*>(res.Data);
  zs.avail_in = static_cast<uInt>(res.Size);
  std::string out;
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - zs.avail_out);
    // Input exhausted before the stream's end: the data are truncated.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR;
  }
  const std::string reason = zs.msg ? zs.msg : "zlib " + std::to_string(rc);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw EKvException("Ошибка распаковки ресурса [" + name + "]: " + reason);
  return out;
}

std::string Load(const std::string& name, bool inflate) {
  const auto res = FindResource(name);
  if (!res) throw EKvException("Ресурс [" + name + "] не найден");
  if (inflate) return Inflate(name, *res);
  return std::string(reinterpret_cast<const char*>(res->Data), res->Size);
}

}  // namespace

void RegisterResource(const char* name, const unsigned char* data, std::size_t size,
                      bool compressed) noexcept {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  try {
    r.Items[name] = TResourceData{data, size, compressed};
  } catch (...) {
    // Out of memory at start-up: the resource stays unknown and its readers report that.
  }
}

std::optional<TResourceData> FindResource(const std::string& name) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  const auto it = r.Items.find(name);
  if (it == r.Items.end()) return std::nullopt;
  return it->second;
}

THFResourceStream::THFResourceStream(const std::string& name, bool inflate)
    : std::istringstream(Load(name, inflate), std::ios::in | std::ios::binary) {}

}  // namespace kv
