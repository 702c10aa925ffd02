#pragma once
// Folders and files for the configuration tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kv_paths.h"

namespace kv::testing {

// A fresh folder, removed with everything in it at the end of the test. The program can be made
// to live in its "bin" subfolder, so that the default INI file is "<folder>/bin/kalvo.ini".
class TTempDir {
public:
  TTempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "kalvo_ini_XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    FPath = name;
  }
  ~TTempDir() {
    SetProgramFileNameOverride({});
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

  // Pretends the program is "<folder>/bin/kalvo"; returns its default INI file name.
  std::string PretendProgram() const {
    std::filesystem::create_directories(FPath / "bin");
    SetProgramFileNameOverride((FPath / "bin" / "kalvo").string());
    return (FPath / "bin" / "kalvo.ini").string();
  }

private:
  std::filesystem::path FPath;
};

// The file's bytes; empty when it is missing.
inline std::string ReadText(const std::string& file) {
  std::error_code ec;
  std::string text(std::filesystem::file_size(file, ec), '\0');
  if (ec) return {};
  std::ifstream(file, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

inline void WriteText(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace kv::testing
