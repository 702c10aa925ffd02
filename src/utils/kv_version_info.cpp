/*
 * Reports version strings taken from the build's version macros, and a line describing the running
 * kernel taken from uname.
 */
#include "kv_version_info.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kv_version.h"

namespace kv {

std::string TVersionInfo::GetValue(const std::string& name) {
  // Only these two names are known; any other name gives an empty string.
  if (name == "FileVersion") return KALVO_FILE_VERSION;
  if (name == "ProductVersion") return KALVO_PRODUCT_VERSION;
  return {};
}

void GetFileBuild(std::string& text) { text = TVersionInfo::GetValue("FileVersion"); }

void GetOSInfo(std::string& text) {
  utsname info{};
  char buf[600];
  if (uname(&info) != 0) {
    // errno is saved at once, before later calls can change it.
    const int err = errno;
    std::snprintf(buf, sizeof buf, "GetOSInfo failed, err %d (%s)", err, std::strerror(err));
    text = buf;
    return;
  }
  int major = 0, minor = 0, patch = 0;
  // Parts missing from the release string stay 0: "6.1" gives 6.1.0.
  std::sscanf(info.release, "%d.%d.%d", &major, &minor, &patch);
  std::snprintf(buf, sizeof buf, "%d.%d.%d %s (%s %s)", major, minor, patch, info.version, info.sysname,
                info.machine);
  text = buf;
}

}  // namespace kv
