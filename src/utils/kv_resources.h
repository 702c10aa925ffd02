#pragma once
// Resources built into the program (the database creation script and the like). The build embeds
// them with kalvo_add_resources() (cmake/KalvoResources.cmake), which registers each under its name
// at start-up, optionally zlib-compressed.
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>

namespace kv {

struct TResourceData {
  const unsigned char* Data = nullptr;
  size_t Size = 0;
  bool Compressed = false;  // stored as a zlib stream
};

// Called by the generated sources at start-up: registers a resource for the program's whole run
// (the bytes are not copied). A second registration of a name replaces the first.
void RegisterResource(const char* name, const unsigned char* data, std::size_t size,
                      bool compressed) noexcept;

// The stored bytes of a resource; nothing when the name is unknown.
std::optional<TResourceData> FindResource(const std::string& name);

// A memory stream filled with a named resource, inflated with zlib when asked. Raises EKvException
// for an unknown name or bytes that do not inflate.
class THFResourceStream : public std::istringstream {
 public:
  explicit THFResourceStream(const std::string& name, bool inflate = false);

  // The whole content, independent of the reading position.
  std::string_view Bytes() const { return view(); }
};

}  // namespace kv
