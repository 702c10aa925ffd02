#pragma once
// Windows-style INI file read and written key by key, with no cache in memory.
//
// File format: "[section]" lines, "key=value" lines, comment lines beginning with ';' or '#'.
// Section and key names compare without regard to case (Latin and Cyrillic letters); the first
// matching section and the first matching key in it win. A value read back has its surrounding
// blanks removed, one pair of enclosing quotes (" or ') stripped, and is cut to its first
// kMaxValueLength characters. Text is kept in the file in Windows-1251 and handed out as UTF-8.
//
// Every write locks the file (flock, so concurrent threads and processes take turns), re-reads it,
// changes the one key, writes the result to a temporary file in the same folder and renames it
// over the old one: a reader always sees a complete file, and all other sections, keys, comments
// and line endings stay as they were. A value is always stored as one line: line breaks (CR, LF)
// and NUL characters in a section name, key or value are written as blanks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class TIniFile {
public:
  // Longest value handed back by a read, in characters.
  static constexpr std::size_t kMaxValueLength = 2047;

  explicit TIniFile(std::string fileName);
  virtual ~TIniFile() = default;

  const std::string& FileName() const { return FFileName; }

  // True when the file holds the key in the section (even with an empty value).
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The key's value, or def when the file, the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Stores the value at once; the file and the section are created when missing.
  // Raises EKvException("Unable to write to <file name>") when the system refuses the write.
  void WriteString(const std::string& section, const std::string& key, const std::string& value) const;

  // The same on a file's text (Windows-1251): the value as ReadString hands it out, or none when
  // the key is missing; and the text with the key set as WriteString stores it.
  static std::optional<std::string> FindValue(std::string_view text, const std::string& section,
                                              const std::string& key);
  static std::string SetValue(const std::string& text, const std::string& section, const std::string& key,
                              const std::string& value);

private:
  std::string FFileName;
};

}  // namespace kv
