#pragma once
// A fresh temporary folder for one test, removed with everything in it at the end. The program can
// be made to live in it, so that its INI and log files go there too.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "kv_paths.h"

namespace kv::testing {

// Writes the bytes to the file, replacing it.
inline void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class TTempDir {
 public:
  TTempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "kalvo_test_XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    FPath = name;
  }
  ~TTempDir() {
    if (FPretending) SetProgramFileNameOverride({});
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

  // Writes the bytes to a file of the folder (its sub-folders are created); returns its full name.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteBytes(file, bytes);
    return file;
  }

  // Pretends the program is "<folder>/<program>"; returns the name of its default INI file.
  std::string PretendProgram(const std::string& program = "bin/kalvo") {
    const std::filesystem::path exe = FPath / program;
    std::filesystem::create_directories(exe.parent_path());
    SetProgramFileNameOverride(exe.string());
    FPretending = true;
    return std::filesystem::path(exe).replace_extension(".ini").string();
  }

 private:
  std::filesystem::path FPath;
  bool FPretending = false;
};

// The file's bytes; empty when it is missing.
inline std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kv::testing
