#pragma once
// Version strings written to the log at start and shown on the splash.
#include <string>

namespace kv {

// String values of the program's version: "FileVersion" and "ProductVersion" are known;
// any other name gives an empty string.
class TVersionInfo {
public:
  static std::string GetValue(const std::string& name);
};

// The build's file version, e.g. "0.1.0.0".
void GetFileBuild(std::string& text);
// "%d.%d.%d %s (%s)": kernel major, minor and patch numbers, the kernel's version text and the
// platform ("Linux x86_64"); "GetOSInfo failed, err %d (%s)" when the system query fails.
void GetOSInfo(std::string& text);

}  // namespace kv
