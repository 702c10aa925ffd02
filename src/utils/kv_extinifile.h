#pragma once
// INI file with typed per-key reads and immediate writes. Every operation goes to the file:
// nothing is cached, so several objects (and processes) on one file always agree.
//
// Value texts: an integer is decimal ("0x"/"0X" marks hexadecimal when read); a boolean is "1" or
// "0" and reads as an integer, any non-zero value being true; a double is the shortest text that
// reads back to the same value, with '.' (',' is accepted when read). A missing or unreadable value
// leaves the default in place.
#include <cstdint>
#include <string>

#include "kv_inifile.h"

namespace kv {

// Bounds of a window as kept in its own section.
struct TFormPlacement {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximized = false;
};

class TExtIniFile : public TIniFile {
public:
  // An empty name means the default file (GetFileName()).
  explicit TExtIniFile(const std::string& fileName = {});

  // The program's name with ".ini" in the program's folder; an object keeps the name it was
  // created with.
  static std::string GetFileName();
  // An empty section means "OPTIONS".
  static void CheckSectionName(std::string& section);

  // The value passed in is the default; it is replaced by what the file holds.
  void ReadValue(const std::string& key, int32_t& value, std::string section = {}) const;
  void ReadValue(const std::string& key, std::string& value, std::string section = {}) const;
  void ReadValue(const std::string& key, bool& value, std::string section = {}) const;
  void ReadValue(const std::string& key, double& value, std::string section = {}) const;

  // Each raises EKvException("Unable to write to <file>") when the system refuses the write.
  void SaveValue(const std::string& key, int32_t value, std::string section = {}) const;
  void SaveValue(const std::string& key, const std::string& value, std::string section = {}) const;
  void SaveValue(const std::string& key, const char* value, std::string section = {}) const;
  void SaveValue(const std::string& key, bool value, std::string section = {}) const;
  void SaveValue(const std::string& key, double value, std::string section = {}) const;

  // One operation on the default file through a temporary object.
  static std::string ReadValueExt(const std::string& key, const std::string& def, const std::string& section = {});
  static std::string ReadValueExt(const std::string& key, const char* def, const std::string& section = {});
  static bool ReadValueExt(const std::string& key, bool def, const std::string& section = {});
  static void SaveValueExt(const std::string& key, bool value, const std::string& section = {});

  // Window positions in the window's own section: restoring reads "POS_LEFT", "POS_TOP",
  // "POS_WIDTH", "POS_HEIGHT" and "KEY_MAXIMIZED" with the given placement as defaults;
  // saving writes "KEY_MAXIMIZED" and then the four bounds.
  // Restoring sets Maximized only when "KEY_MAXIMIZED" is greater than 0.
  static void SaveRestoreForm(TFormPlacement& placement, const std::string& section, bool restore);
};

}  // namespace kv
