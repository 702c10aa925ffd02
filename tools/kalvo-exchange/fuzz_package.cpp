// libFuzzer entry: arbitrary bytes as an exchange package. Reading and checking must end in a
// package or an EExchangeError (or another library exception with a message), never in a crash.
//
// Input starting with "PK" is a ZIP file. Any other input is the text entries themselves, separated
// by zero bytes in the order of kv::FuzzEntryOrder: mutated content rarely survives the archive's
// checksums, so the parsers get their inputs directly this way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "uExchangePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TPackageLimits limits;
  limits.MaxEntryBytes = 8u << 20;
  limits.MaxTotalBytes = 16u << 20;
  try {
    kv::TPackageEntries entries;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
      entries = kv::ReadPackageBytes(data, size, "fuzz.zip", limits);
    } else {
      const std::string text(reinterpret_cast<const char*>(data), size);
      size_t b = 0;
      for (const char* name : kv::pkg::kFuzzEntryOrder) {
        if (b > text.size()) break;
        const size_t e = std::min(text.find('\0', b), text.size());
        entries[name] = text.substr(b, e - b);
        b = e + 1;
      }
    }
    (void)kv::ParsePackage(entries, "fuzz.zip");
  } catch (const std::exception&) {
    // a refused package
  }
  return 0;
}
