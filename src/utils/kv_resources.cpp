/*
 * Keeps a process-wide registry from names to resources and reads named resources out of it.
 * RegisterResource stores each entry's pointer, size and compressed flag under a mutex, and
 * FindResource copies the entry out under the same mutex. THFResourceStream goes through Load,
 * which finds the entry and either copies its bytes or inflates them with ZInflate. Whether to
 * inflate comes from the caller's argument, not from the stored flag.
 */
#include "kv_resources.h"

#include <map>
#include <mutex>

#include "kv_exceptions.h"
#include "kv_zlib.h"

namespace kv {
namespace {

struct TRegistry {
  std::mutex Lock;
  // The map keeps its own copy of each name; the data pointers stay borrowed.
  std::map<std::string, TResourceData, std::less<>> Items;
};

TRegistry& Registry() {
  static TRegistry registry;  // built on first use, so registration order at start-up does not matter
  return registry;
}

std::string Inflate(const std::string& name, const TResourceData& res) {
  try {
    // EZLibError is rethrown as EKvException so callers see one exception type, with the resource
    // name in the message.
    return ZInflate(std::string_view(reinterpret_cast<const char*>(res.Data), res.Size));
  } catch (const EZLibError& e) {
    throw EKvException("Ошибка распаковки ресурса [" + name + "]: " + e.what());
  }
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
  // One lock for registration and lookup, so a lookup never sees the map while it is being
  // changed.
  std::lock_guard lock(r.Lock);
  try {
    // operator[] inserts or overwrites, so a repeated name replaces the earlier entry; the catch
    // keeps the function noexcept if the insertion throws.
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
  // Returns a copy, so the caller keeps no reference into the map once the lock is released.
  return it->second;
}

THFResourceStream::THFResourceStream(const std::string& name, bool inflate)
    : std::istringstream(Load(name, inflate), std::ios::in | std::ios::binary) {}

}  // namespace kv
