#include "kv_inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kv_cp1251.h"
#include "kv_exceptions.h"
#include "kv_extinifile.h"
#include "kv_tempdir_testing.h"

namespace kv {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// Passed as the default so an absent key can be told apart from an empty value.
constexpr const char* kMissing = "<missing>";

// Returns the exception text, or "no error" if the write succeeded; WriteString is callable on a
// const object.
std::string WriteError(const TIniFile& ini) {
  try {
    ini.WriteString("OPTIONS", "KEY", "value");
  } catch (const EKvException& e) {
    return e.what();
  }
  return "no error";
}

TEST(IniFile, ReadsWindowsStyleFiles) {
  TTempDir dir;
  const std::string file = dir.File("any.ini");
  WriteBytes(file, Utf8ToCp1251("; comment\r\n"
                               "TOP=outside any section\r\n"
                               "[Other]\r\n"
                               "KEY=other\r\n"
                               "[ options ]\r\n"
                               "  Key = spaced value  \r\n"
                               "quoted=\"  kept  \"\r\n"
                               "single='x'\r\n"
                               ";COMMENTED=1\r\n"
                               "EQ=a=b\r\n"
                               "EMPTY=\r\n"
                               "dup=first\r\n"
                               "DUP=second\r\n"
                               "[Раздел]\r\n"
                               "Ключ=значение"));
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"OPTIONS", "KEY", "spaced value"}, {"OPTIONS", "QUOTED", "  kept  "}, {"OPTIONS", "single", "x"},
      {"OPTIONS", "COMMENTED", kMissing}, {"OPTIONS", "EQ", "a=b"},          {"OPTIONS", "EMPTY", ""},
      {"OPTIONS", "DUP", "first"},        {"OPTIONS", "TOP", kMissing},      {"other", "key", "other"},
      {"РАЗДЕЛ", "КЛЮЧ", "значение"},    {"Missing", "KEY", kMissing},
  };
  const TIniFile ini(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, kMissing), c.expected);
    // A key counts as existing exactly when it reads as something other than the default, so EMPTY
    // exists.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != std::string(kMissing));
  }
  // A file that does not exist reads like an empty one and gives the default.
  EXPECT_EQ(TIniFile(dir.File("absent.ini")).ReadString("OPTIONS", "KEY", "def"), "def");
}

TEST(IniFile, WriteChangesOneKeyAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string before;
    const char *section, *key, *value;
    std::string after;
    const char* readBack;
  } cases[] = {
      {"replaces the first match, keeps CR LF and comments",
       "; settings\r\n[OPTIONS]\r\nA=1\r\n; note\r\nB = 2\r\nB=dup\r\n\r\n[Other]\r\nB=x\r\n", "options", "b", "3",
       "; settings\r\n[OPTIONS]\r\nA=1\r\n; note\r\nb=3\r\nB=dup\r\n\r\n[Other]\r\nB=x\r\n", "3"},
      {"adds a key after the section's last line", "[OPTIONS]\r\nA=1\r\n\r\n[Other]\r\nA=x\r\n", "OPTIONS", "C", "4",
       "[OPTIONS]\r\nA=1\r\nC=4\r\n\r\n[Other]\r\nA=x\r\n", "4"},
      {"adds a section", "[OPTIONS]\nA=1\n", "New", "D", "5", "[OPTIONS]\nA=1\n[New]\nD=5\n", "5"},
      {"completes a last line without line break", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n", "2"},
      {"creates the file", "", "OPTIONS", "K", "v", "[OPTIONS]\nK=v\n", "v"},
      {"stores line breaks as blanks", "[S]\nK=old\n", "S", "K", "a\r\nEVIL=1\nb", "[S]\nK=a  EVIL=1 b\n",
       "a  EVIL=1 b"},
      {"stores Cyrillic as Windows-1251", "", "S", "Имя", "Иванов", "[S]\n\xC8\xEC\xFF=\xC8\xE2\xE0\xED\xEE\xE2\n",
       "Иванов"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const std::string file = dir.File("a.ini");
    if (!c.before.empty()) WriteBytes(file, c.before);
    const TIniFile ini(file);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadBytes(file), c.after);
    EXPECT_EQ(ini.ReadString(c.section, c.key, kMissing), c.readBack);
    EXPECT_FALSE(ini.ValueExists(c.section, "EVIL"));
  }
}

TEST(IniFile, LongValueIsReadBackCut) {
  TTempDir dir;
  const TIniFile ini(dir.File("a.ini"));
  std::string longText;
  // "Ж" is two bytes in UTF-8 and one in Windows-1251, so a value cut at kMaxValueLength
  // characters comes back as 2 * kMaxValueLength UTF-8 bytes.
  for (int i = 0; i < 3000; ++i) longText += "Ж";
  ini.WriteString("OPTIONS", "LONG", longText);
  EXPECT_EQ(ini.ReadString("OPTIONS", "LONG", ""), longText.substr(0, 2 * TIniFile::kMaxValueLength));
}

TEST(IniFile, WriteUnderAFileRaises) {
  TTempDir dir;
  WriteBytes(dir.File("plain"), "x");
  // The path goes through a regular file, so no file can be created there.
  const std::string file = dir.File("plain") + "/kalvo.ini";
  EXPECT_EQ(WriteError(TIniFile(file)), "Unable to write to " + file);
}

TEST(IniFile, ReadOnlyFileOrFolderRaisesAndKeepsFile) {
  // The superuser ignores file modes, so the expected failures would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  TTempDir dir;
  const std::string kept = "[OPTIONS]\nKEY=old\n";
  std::filesystem::create_directory(dir.Path() / "ro");
  WriteBytes(dir.File("ro/kalvo.ini"), kept);
  WriteBytes(dir.File("readonly.ini"), kept);
  ::chmod(dir.File("readonly.ini").c_str(), 0444);
  ::chmod(dir.File("ro").c_str(), 0555);
  // Covers an existing file in a read-only folder, a new file in that folder, and a read-only
  // file.
  for (const std::string name : {"ro/kalvo.ini", "ro/new.ini", "readonly.ini"}) {
    SCOPED_TRACE(name);
    const std::string file = dir.File(name);
    EXPECT_EQ(WriteError(TIniFile(file)), "Unable to write to " + file);
  }
  EXPECT_EQ(ReadBytes(dir.File("ro/kalvo.ini")), kept);
  EXPECT_EQ(ReadBytes(dir.File("readonly.ini")), kept);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ro" / "new.ini"));
  ::chmod(dir.File("ro").c_str(), 0755);
}

// Threads and processes hammer one file with distinct keys while a reader keeps reading: every
// read sees a whole file, and at the end every key holds its last value exactly once.
TEST(IniFile, ConcurrentWritersNeverCorruptTheFile) {
  TTempDir dir;
  const std::string file = dir.File("shared.ini");
  const std::string head = "; kept\n[OPTIONS]\nKEEP=1\n";
  WriteBytes(file, head);
  constexpr int kProcesses = 3, kThreads = 3, kWrites = 40;
  const auto writer = [&file](const std::string& key) {
    const TIniFile ini(file);
    for (int i = 0; i < kWrites; ++i) ini.WriteString("OPTIONS", key, std::to_string(i));
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        writer("PROCESS" + std::to_string(p));
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  std::atomic<bool> done{false};
  std::atomic<int> brokenReads{0};
  std::thread reader([&] {
    const TIniFile ini(file);
    while (!done)
      if (ini.ReadString("OPTIONS", "KEEP", "") != "1") ++brokenReads;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(writer, "THREAD" + std::to_string(t));
  for (auto& t : threads) t.join();
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(brokenReads, 0);

  const TIniFile ini(file);
  const std::string last = std::to_string(kWrites - 1);
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(ini.ReadString("OPTIONS", "PROCESS" + std::to_string(i), ""), last);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ini.ReadString("OPTIONS", "THREAD" + std::to_string(i), ""), last);
  const std::string text = ReadBytes(file);
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The head has 3 lines, and each of the 3 process keys and 3 thread keys adds one, for 9 line
  // breaks in all.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + kProcesses + kThreads) << text;
  // Only shared.ini may remain in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temporary files left";
}

// ReadValue defaults to the OPTIONS section, matched without regard to case, and leaves the target
// unchanged when the text does not parse. Integers accept blanks and hex, and "0XFFFFFFFF" wraps
// to -1, while 2147483648 keeps the default. Bools follow the integer: 0 is false, any other
// number true. Doubles take a comma or an exponent but reject hex, "nan" and trailing junk.
TEST(ExtIniFile, ReadsTypedValuesWithDefaults) {
  constexpr int32_t kInt = 7;
  constexpr bool kBool = true;
  constexpr double kDouble = 2.5;
  const struct {
    const char* raw;
    int32_t i;
    bool b;
    double d;
  } cases[] = {
      {kMissing, kInt, kBool, kDouble},
      {"", kInt, kBool, kDouble},
      {"12", 12, true, 12},
      {" -3 ", -3, true, -3},
      {"0", 0, false, 0},
      {"0x1F", 31, true, kDouble},
      {"0XFFFFFFFF", -1, true, kDouble},
      {"2147483648", kInt, kBool, 2147483648.0},
      {"-2147483648", std::numeric_limits<int32_t>::min(), true, -2147483648.0},
      {"0.25", kInt, kBool, 0.25},
      {"1,5", kInt, kBool, 1.5},
      {"1e3", kInt, kBool, 1000},
      {"12abc", kInt, kBool, kDouble},
      {"nan", kInt, kBool, kDouble},
      {"yes", kInt, kBool, kDouble},
  };
  TTempDir dir;
  const TExtIniFile ini(dir.File("typed.ini"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    // With no value the section is written empty, so every read keeps its default.
    const std::string raw = c.raw == std::string(kMissing) ? std::string() : "K=" + std::string(c.raw) + "\n";
    WriteBytes(ini.FileName(), "[OPTIONS]\n" + raw);
    int32_t i = kInt;
    bool b = kBool;
    double d = kDouble;
    std::string s = "default";
    ini.ReadValue("K", i);
    ini.ReadValue("K", b, "options");
    ini.ReadValue("K", d, "OPTIONS");
    ini.ReadValue("K", s);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(s, raw.empty() ? "default" : TIniFile(ini.FileName()).ReadString("OPTIONS", "K", ""));
  }
}

TEST(ExtIniFile, SavedValuesReadBack) {
  TTempDir dir;
  const TExtIniFile ini(dir.File("typed.ini"));
  const struct {
    double value;
    const char* text;
  } doubles[] = {{0.1, "0.1"}, {-0.05, "-0.05"}, {1.0, "1"}, {1.0 / 3, "0.3333333333333333"}, {1e-7, "1e-07"}};
  for (const auto& c : doubles) {
    ini.SaveValue("D", c.value);
    double back = 0;
    ini.ReadValue("D", back);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(ini.ReadString("OPTIONS", "D", ""), c.text);
  }
  for (const int32_t value : {-5, 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    ini.SaveValue("I", value, "Other");
    int32_t back = 1;
    ini.ReadValue("I", back, "Other");
    EXPECT_EQ(back, value);
  }
  for (const bool value : {true, false}) {
    ini.SaveValue("B", value);
    bool back = !value;
    ini.ReadValue("B", back);
    EXPECT_EQ(back, value);
    // Bools are stored as "1" and "0".
    EXPECT_EQ(ini.ReadString("OPTIONS", "B", ""), value ? "1" : "0");
  }
  ini.SaveValue("S", "Текст");
  std::string back;
  ini.ReadValue("S", back);
  EXPECT_EQ(back, "Текст");
}

TEST(ExtIniFile, DefaultFileAndWindowPlacement) {
  TTempDir dir;
  // GetFileName and the default constructor both use the file PretendProgram returns.
  const std::string file = dir.PretendProgram();
  EXPECT_EQ(TExtIniFile::GetFileName(), file);
  EXPECT_EQ(TExtIniFile().FileName(), file);
  EXPECT_EQ(TExtIniFile::ReadValueExt("ACCEPT_MSG_LEVEL", "INF"), "INF");
  EXPECT_TRUE(TExtIniFile::ReadValueExt("FLAG", true));
  TExtIniFile::SaveValueExt("FLAG", false);
  EXPECT_FALSE(TExtIniFile::ReadValueExt("FLAG", true));

  TFormPlacement untouched{1, 2, 3, 4, false};
  // Restoring from a section that does not exist leaves every field of the placement as it was.
  TExtIniFile::SaveRestoreForm(untouched, "ChSSInfoForm", true);
  EXPECT_EQ(untouched.Left + untouched.Top + untouched.Width + untouched.Height, 10);
  EXPECT_FALSE(untouched.Maximized);

  TFormPlacement saved{10, 20, 300, 400, true};
  TExtIniFile::SaveRestoreForm(saved, "RTRhythmsF", false);
  // Saving writes KEY_MAXIMIZED and then the four POS_ keys, in a new section after OPTIONS.
  EXPECT_EQ(ReadBytes(file), "[OPTIONS]\nFLAG=0\n[RTRhythmsF]\nKEY_MAXIMIZED=1\nPOS_LEFT=10\nPOS_TOP=20\n"
                            "POS_WIDTH=300\nPOS_HEIGHT=400\n");
  TFormPlacement restored{0, 0, 1, 1, false};
  TExtIniFile::SaveRestoreForm(restored, "RTRhythmsF", true);
  EXPECT_EQ(std::tie(restored.Left, restored.Top, restored.Width, restored.Height, restored.Maximized),
            std::tie(saved.Left, saved.Top, saved.Width, saved.Height, saved.Maximized));
}

}  // namespace
}  // namespace kv
