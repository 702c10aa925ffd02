// libFuzzer entry: arbitrary bytes as the configuration file.
//
// The text layer: a few keys of a few sections are looked up, then set and looked up again, which
// must give the value set while a neighbouring key keeps its value. The whole store: the bytes are
// written to a file that the configuration loads with every getter that interprets its text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_filteropts.h"
#include "kv_inifile.h"

namespace {

const char* const kSections[] = {"OPTIONS", "Окно", ""};
const char* const kKeys[] = {"ECG_SOURCE", "Ключ", "a b", ""};

std::string ConfigFile() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kalvo-fuzz-ini-" + std::to_string(getpid()) + ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using kv::TIniFile;
  constexpr size_t kKeyCount = std::size(kKeys);
  for (const char* section : kSections) {
    std::optional<std::string> before[kKeyCount];
    for (size_t k = 0; k < kKeyCount; ++k) {
      before[k] = TIniFile::FindValue(text, section, kKeys[k]);
      if (before[k]) KALVO_FUZZ_CHECK(before[k]->size() <= 3 * TIniFile::kMaxValueLength);  // UTF-8
    }
    for (size_t k = 0; k < kKeyCount; ++k) {
      const std::string value = "v=1;\"x\"";
      const std::string changed = TIniFile::SetValue(text, section, kKeys[k], value);
      const auto after = TIniFile::FindValue(changed, section, kKeys[k]);
      KALVO_FUZZ_CHECK(after && *after == value);
      const size_t other = (k + 1) % kKeyCount;  // a neighbour keeps its value
      KALVO_FUZZ_CHECK(TIniFile::FindValue(changed, section, kKeys[other]) == before[other]);
    }
  }

  static const std::string file = ConfigFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  kv::TKVConfig config(file);
  kv::TFilterOpts opts;
  config.PrepareFilterOpts(opts);
  // Each getter interprets its own key; a refused text is an EKvException with a message.
  const auto get = [](auto&& getter) {
    try {
      (void)getter();
    } catch (const kv::EKvException&) {
    }
  };
  get([&] { return config.GetDeviceAmplScale(); });
  get([&] { return config.GetConnString(); });
  get([&] { return config.GetEcgSource(); });
  get([&] { return config.GetEcgPortName(); });
  get([&] { return config.GetEcgSerialPassword(); });
  get([&] { return config.GetDbDefaultPassword(); });
  get([&] { return config.GetDbCipherKey(); });
  get([&] { return config.GetEcgDuration(); });
  get([&] { return config.GetBicDeviceType(); });
  get([&] { return config.GetBicPortName(); });
  get([&] { return config.GetLastProgramId(); });
  get([&] { return config.GetSubMaxChSSLevel(); });
  get([&] { return config.GetLastDoctorName(); });
  get([&] { return config.GetOwner(); });
  get([&] { return config.GetBicFinishReasons(); });
  get([&] { return config.GetBicConclusionMetadata(); });
  get([&] { return config.GetEcgAmpl(); });
  get([&] { return config.GetEcgSpeed(); });
  const int32_t level = config.GetCompressionLevel();
  KALVO_FUZZ_CHECK(level >= 0 && level <= 3);
  return 0;
}
