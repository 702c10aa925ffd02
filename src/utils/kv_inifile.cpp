/*
 * INI access that works on the raw file bytes as Windows-1251. OneLine converts section, key and
 * value from UTF-8 on the way in, and values go back to UTF-8 on the way out. Reads load the whole
 * file without a lock and search it with Locate. WriteString takes an exclusive flock through
 * LockForWrite, re-reads the file under the lock, builds the new text with WithValue and installs
 * it with ReplaceFile's rename. A reader therefore opens either the old file or the complete new
 * one.
 */
#include "kv_inifile.h"
#include "kv_strutils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "kv_cp1251.h"
#include "kv_exceptions.h"

namespace kv {
namespace {

// Lower case of a Windows-1251 byte: Latin letters, Russian letters and Ё.
unsigned char FoldCase(unsigned char c) {
  // Like ASCII letters, the block 0xC0–0xDF moves 32 up; 0xA8 maps to 0xB8.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return static_cast<unsigned char>(c + 32);
  return c == 0xA8 ? 0xB8 : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Windows-1251 text that fits on one line of the file.
std::string OneLine(const std::string& utf8) {
  // Line breaks and NUL bytes become spaces, so a key or value can never start a new line, key or
  // section in the file.
  std::string s = Utf8ToCp1251(utf8);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

// Where a key is, or would go, in the file's text.
struct TKeyPlace {
  bool SectionFound = false;
  bool KeyFound = false;
  std::size_t LineBegin = 0;  // key line (when found), without its line break
  std::size_t LineEnd = 0;
  std::size_t InsertAt = 0;   // after the last non-blank line of the section (when found)
  std::string_view Value;     // trimmed value (when found)
};

// Scanning stops at the first header after the matched section. Only the first section of that
// name is searched, and within it the first matching key wins.
TKeyPlace Locate(std::string_view text, std::string_view section, std::string_view key) {
  TKeyPlace place;
  bool inSection = false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t nl = text.find('\n', begin);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    // A CR before the LF is cut so that CRLF files compare like LF files; LineEnd then excludes it
    // too.
    if (end > begin && text[end - 1] == '\r') --end;
    const std::string_view line = Trim(text.substr(begin, end - begin));
    if (!line.empty() && line.front() == '[') {
      if (inSection) break;
      std::string_view name = line.substr(1);
      // A header without ']' takes the rest of the line as its name.
      name = Trim(name.substr(0, name.find(']')));
      if (SameName(name, section)) {
        inSection = place.SectionFound = true;
        // Starting InsertAt right after the header puts a key added to an empty section directly
        // below it.
        place.InsertAt = next;
      }
    } else if (inSection && !line.empty()) {
      // Comment lines also move InsertAt but blank lines do not, so trailing blank lines stay
      // after an added key.
      place.InsertAt = next;
      const auto eq = line.find('=');
      if (line.front() != ';' && line.front() != '#' && eq != std::string_view::npos &&
          SameName(Trim(line.substr(0, eq)), key)) {
        place.KeyFound = true;
        place.LineBegin = begin;
        place.LineEnd = end;
        place.Value = Trim(line.substr(eq + 1));
        break;
      }
    }
    begin = next;
  }
  return place;
}

// The text of the file with the key set; line endings follow the file's first line.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
  const auto nl = text.find('\n');
  const std::string eol = nl != std::string::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
  const std::string line = key + "=" + value;
  const TKeyPlace place = Locate(text, section, key);
  if (place.KeyFound)
    return text.substr(0, place.LineBegin) + line + text.substr(place.LineEnd);
  const std::size_t at = place.SectionFound ? place.InsertAt : text.size();
  // Example: take "[A]\nx=1" with no final break and add y=2 to A. InsertAt is 7, the end of the
  // text, whose last byte is '1', so a break goes first and the result is "[A]\nx=1\ny=2\n".
  std::string added = at > 0 && text[at - 1] != '\n' ? eol : std::string();
  if (!place.SectionFound) added += "[" + section + "]" + eol;
  added += line + eol;
  return text.substr(0, at) + added + text.substr(at);
}

// A move-only owner of a descriptor. Close returns close's result, counts an already closed
// descriptor as success and leaves -1 behind, so the destructor never closes twice.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd& operator=(TFd&&) = delete;
  ~TFd() { Close(); }
  int Get() const { return FFd; }
  bool Close() { return FFd < 0 || ::close(std::exchange(FFd, -1)) == 0; }

private:
  int FFd;
};

std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buf[65536];
  for (off_t at = 0;;) {
    // pread at an explicit offset reads from the start whatever the descriptor's position is,
    // including the descriptor locked for writing.
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data; the loop goes on with the rest and retries after
    // EINTR.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadFile(const std::string& fileName) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  // A missing or unreadable file makes ReadString return the default and ValueExists return false.
  if (fd.Get() < 0) return std::nullopt;
  return ReadAll(fd.Get());
}

// Opens the file (creating it when missing) and takes its exclusive lock. A writer replaces the
// file by renaming, so a lock taken on a file that has since been replaced is dropped and taken
// again on the new one.
std::optional<TFd> LockForWrite(const std::string& fileName) {
  for (;;) {
    // O_CREAT lets the first write create the file; 0666 is narrowed by the umask.
    TFd fd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.Get() < 0) return std::nullopt;
    while (::flock(fd.Get(), LOCK_EX) != 0)
      if (errno != EINTR) return std::nullopt;
    struct stat locked {}, current {};
    if (::fstat(fd.Get(), &locked) != 0) return std::nullopt;
    // The lock belongs to the inode. If another writer renamed a new file over the name while this
    // one waited, device and inode differ. The descriptor is then closed at the end of the loop
    // body, and the new file is opened and locked. A failed stat, as when the name was removed,
    // also retries.
    if (::stat(fileName.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
        current.st_ino == locked.st_ino)
      return fd;
  }
}

// Writes text to a temporary file beside fileName (with the mode of the locked file) and renames it
// over fileName.
bool ReplaceFile(const std::string& fileName, int lockedFd, std::string_view text) {
  struct stat st {};
  if (::fstat(lockedFd, &st) != 0) return false;
  // mkstemp fills in the six X's. The file sits beside the target, so the rename stays within one
  // file system.
  std::string tmpName = fileName + ".XXXXXX";
  TFd tmp(::mkstemp(tmpName.data()));
  if (tmp.Get() < 0) return false;
  // Each step runs only if the previous one succeeded. The data is synced and the descriptor
  // closed, with its result checked, before the rename makes the new text visible.
  const bool ok = ::fchmod(tmp.Get(), st.st_mode & 07777) == 0 && WriteAll(tmp.Get(), text) &&
                  ::fdatasync(tmp.Get()) == 0 && tmp.Close() && ::rename(tmpName.c_str(), fileName.c_str()) == 0;
  // After a successful rename the temporary name no longer exists, so only failures unlink it.
  if (!ok) ::unlink(tmpName.c_str());
  return ok;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::optional<std::string> TIniFile::FindValue(std::string_view text, const std::string& section,
                                               const std::string& key) {
  const TKeyPlace place = Locate(text, OneLine(section), OneLine(key));
  if (!place.KeyFound) return std::nullopt;
  std::string_view value = place.Value;
  // Matching outer quotes are stripped: 'abc' and "abc" both read as abc, while "abc' stays as it
  // is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // Truncation to kMaxValueLength counts Windows-1251 bytes, before the conversion to UTF-8.
  return Cp1251ToUtf8(value.substr(0, kMaxValueLength));
}

std::string TIniFile::SetValue(const std::string& text, const std::string& section, const std::string& key,
                               const std::string& value) {
  return WithValue(text, OneLine(section), OneLine(key), OneLine(value));
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const auto text = ReadFile(FFileName);
  return text && FindValue(*text, section, key).has_value();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const auto text = ReadFile(FFileName);
  if (!text) return def;
  return FindValue(*text, section, key).value_or(def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
  const auto fail = [this] { throw EKvException("Unable to write to " + FFileName); };
  // The lock is held until this function returns, after the rename. Writers in other objects or
  // processes therefore apply their changes one after another.
  const auto lock = LockForWrite(FFileName);
  if (!lock) fail();
  // Re-reading through the locked descriptor keeps the change of a writer that finished just
  // before.
  const auto text = ReadAll(lock->Get());
  if (!text) fail();
  if (!ReplaceFile(FFileName, lock->Get(), SetValue(*text, section, key, value)))
    fail();
}

}  // namespace kv
