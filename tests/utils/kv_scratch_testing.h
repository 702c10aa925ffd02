/*
 * Gives each file test its own fresh folder under the system temporary directory, deleted with its
 * content when the object is destroyed.
 */
#pragma once
// A scratch folder for the file tests, removed with its content at the end of the test.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kv::testing {

class TScratchDir {
 public:
  TScratchDir() {
    std::string name = (std::filesystem::temp_directory_path() / "kalvo_cls_XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer holds the real name afterwards.
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    FPath = name;
  }
  ~TScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    // A name may contain sub-folders, and they are created first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace kv::testing
