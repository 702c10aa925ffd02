#pragma once
// What the analysis tests share: the program's configuration on a scratch file for a scope, and the
// cardiologists' lead II marks of an annotated recording.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "kv_config.h"

namespace kv::testing {

// A configuration on a scratch file, installed as the program's one for the scope; `tag` names the
// file (one per test program and process).
class TScopedConfig {
 public:
  explicit TScopedConfig(const std::string& tag)
      : FFile(std::filesystem::temp_directory_path() /
              ("kalvo_" + tag + "_" + std::to_string(::getpid()) + ".ini")),
        FConfig(FFile.string()) {
    gKVConfig = &FConfig;
  }
  ~TScopedConfig() {
    gKVConfig = nullptr;
    std::error_code ec;
    std::filesystem::remove(FFile, ec);
  }
  TScopedConfig(const TScopedConfig&) = delete;
  TScopedConfig& operator=(const TScopedConfig&) = delete;
  TKVConfig& operator*() { return FConfig; }
  TKVConfig* operator->() { return &FConfig; }

 private:
  std::filesystem::path FFile;
  TKVConfig FConfig;
};

// The lead II marks of an annotation file ("position;symbol;lead" lines, '#' starts a comment) as
// (sample, symbol), in order.
inline std::vector<std::pair<int, char>> LeadIIMarks(const std::string& fileName) {
  std::vector<std::pair<int, char>> seq;
  std::ifstream in(fileName);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ss(line);
    std::string pos, sym, lead;
    std::getline(ss, pos, ';');
    std::getline(ss, sym, ';');
    std::getline(ss, lead, ';');
    if (lead == "II" && !sym.empty()) seq.emplace_back(std::stoi(pos), sym[0]);
  }
  std::sort(seq.begin(), seq.end());
  return seq;
}

// The middle one of the values (the upper of the two middle ones); 0 for none.
inline double Median(std::vector<int> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace kv::testing
