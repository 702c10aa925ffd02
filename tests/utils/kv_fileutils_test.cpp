/*
 * Tests the file helpers: the temporary folder layout, reading, writing and sizing files, name
 * masks for directory listings, tree deletion, backup copies with rollback, and built-in resource
 * streams. The fixture points TMPDIR at a scratch folder for each test. TearDown restores TMPDIR,
 * or unsets it if it was absent, and clears the program-name override, so no test leaks
 * environment into the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_fileutils.h"
#include "kv_paths.h"
#include "kv_resources.h"
#include "kv_tempdir_testing.h"

namespace kv {
namespace {
namespace fs = std::filesystem;

// Points the system temporary folder (TMPDIR) at a scratch folder for the test.
class FileUtilsTest : public ::testing::Test {
 protected:
  // setenv with overwrite 1 replaces any existing TMPDIR for the duration of the test.
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) FOldTmp = old;
    ::setenv("TMPDIR", FDir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (FOldTmp)
      ::setenv("TMPDIR", FOldTmp->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    // Clears the program-name override that FileHelpers sets, so later tests see the real program
    // path.
    SetProgramFileNameOverride({});
  }
  testing::TTempDir FDir;
  // Left empty when TMPDIR was unset, which tells TearDown to unset it again.
  std::optional<std::string> FOldTmp;
};

TEST_F(FileUtilsTest, TemporaryFoldersLiveUnderKalvo) {
  const std::string tmp = TFileUtils::GetTmpPath();
  // The temporary path is TMPDIR plus "Kalvo" with a trailing slash, and the folder is created on
  // demand.
  EXPECT_EQ(tmp, (FDir.Path() / "Kalvo").string() + "/");
  EXPECT_TRUE(fs::is_directory(tmp));

  EXPECT_EQ(TFileUtils::GetTmpSubPath(), tmp + "1/");
  fs::create_directory(tmp + "2");
  // Folder 1 was taken by the previous call and 2 was made by hand, so the next free number is 3.
  EXPECT_EQ(TFileUtils::GetTmpSubPath(), tmp + "3/");  // first free number, created
  EXPECT_TRUE(fs::is_directory(tmp + "3"));
}

TEST_F(FileUtilsTest, FileHelpers) {
  const std::string file = FDir.File("a.txt");
  TFileUtils::StrToFile(file, "first");
  TFileUtils::StrToFile(file, "new\r\ntext");  // replaces
  EXPECT_EQ(TFileUtils::FileToStr(file), "new\r\ntext");
  // "new\r\ntext" is 3 + 2 + 4 = 9 bytes, so CR LF is stored unchanged.
  EXPECT_EQ(TFileUtils::FileSize(file), 9);
  // A missing file gives -1 rather than an exception, unlike FileToStr below.
  EXPECT_EQ(TFileUtils::FileSize(FDir.File("missing")), -1);
  EXPECT_THROW(TFileUtils::FileToStr(FDir.File("missing")), EInOutError);
  EXPECT_THROW(TFileUtils::FileToStr(FDir.Path().string()), EInOutError);  // a folder is no file
  // Missing parent folders are not created; the write raises instead.
  EXPECT_THROW(TFileUtils::StrToFile(FDir.File("no/such/folder/x"), "x"), EInOutError);

  EXPECT_GT(TFileUtils::GetDriveFreeSpace(FDir.Path().string()), 0);
  EXPECT_EQ(TFileUtils::GetDriveFreeSpace(FDir.File("missing/folder")), -1);

  SetProgramFileNameOverride("/opt/kalvo/bin/kalvo");
  // A relative name is resolved against the program's folder; an absolute one is kept as it is.
  EXPECT_EQ(TFileUtils::ToFullName("base.fdb"), "/opt/kalvo/bin/base.fdb");
  EXPECT_EQ(TFileUtils::ToFullName("/data/base.fdb"), "/data/base.fdb");
}

// Expected results are sorted by name, prefixed with the folder and "/", and list only the top
// level, so sub/inner.csv never shows up. "?" matches exactly one character, which rules out
// rec22.csv, and "*.*" also matches "sub", which has no dot.
TEST_F(FileUtilsTest, GetDirFilesMatchesMasksAndDeleteRemovesTrees) {
  for (const char* name : {"rec1.csv", "rec22.csv", "notes.txt", "sub/inner.csv"})
    FDir.Write(std::string("d/") + name, "x");
  const std::string d = FDir.File("d");
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.csv", {"rec1.csv", "rec22.csv"}},
      {"rec?.csv", {"rec1.csv"}},
      {"*", {"notes.txt", "rec1.csv", "rec22.csv", "sub"}},
      {"*.*", {"notes.txt", "rec1.csv", "rec22.csv", "sub"}},
      {"s*", {"sub"}},
      {"*.bak", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& n : c.names) expected.push_back(d + "/" + n);
    EXPECT_EQ(TFileUtils::GetDirFiles(d, c.mask), expected) << c.mask;
  }
  // A missing folder yields an empty list, not an exception.
  EXPECT_TRUE(TFileUtils::GetDirFiles(FDir.File("missing"), "*").empty());

  EXPECT_TRUE(TFileUtils::DeleteNonEmptyDirectory(d));
  EXPECT_FALSE(fs::exists(d));
}

TEST_F(FileUtilsTest, BackupRollsBackUnlessReleased) {
  const std::string file = FDir.Write("base.fdb", "original");
  // The default copy goes to the temporary folder as name_date plus the original extension plus
  // ".bak", e.g. base_<short date>.fdb.bak.
  const std::string expectedName = TFileUtils::GetTmpPath() + "base_" + FormatShortDate(Date()) + ".fdb.bak";
  {
    TBackupFile bu(file);
    EXPECT_EQ(bu.BackupName(), expectedName);
    TFileUtils::StrToFile(file, "damaged");
  }  // neither released nor rolled back: the copy comes back
  EXPECT_EQ(TFileUtils::FileToStr(file), "original");
  EXPECT_FALSE(fs::exists(expectedName));

  {
    TBackupFile bu(file, FDir.File("copy.bak"));
    TFileUtils::StrToFile(file, "changed");
    // Releasing keeps the changed file and deletes the copy right away.
    bu.ReleaseBU();
    EXPECT_FALSE(fs::exists(FDir.File("copy.bak")));
  }
  EXPECT_EQ(TFileUtils::FileToStr(file), "changed");

  {
    TBackupFile bu(file, FDir.File("copy.bak"));
    fs::remove(file);  // the restore deletes the target first
    bu.RollbackBU();
    // After a rollback the backup is inactive, so its destructor does nothing further.
    EXPECT_FALSE(bu.IsActive());
  }
  EXPECT_EQ(TFileUtils::FileToStr(file), "changed");

  EXPECT_THROW(TBackupFile(FDir.File("missing.fdb")), EInOutError);
}

TEST_F(FileUtilsTest, RollbackWithoutTheCopyKeepsTheFile) {
  const std::string file = FDir.Write("base.fdb", "current");
  // The copy is removed below, so the rollback has nothing to restore from.
  TBackupFile bu(file, FDir.File("copy.bak"));
  fs::remove(FDir.File("copy.bak"));
  // A failed rollback raises and leaves the current file as it was.
  EXPECT_THROW(bu.RollbackBU(), EInOutError);
  EXPECT_EQ(TFileUtils::FileToStr(file), "current");
  // Ends the backup so the destructor does not try to restore from the removed copy.
  bu.ReleaseBU();
}

// The test program embeds tests/utils/data/resource_sample.txt twice (plain and compressed).
TEST(THFResourceStream, ReadsBuiltInResourcesPlainAndInflated) {
  const std::string expected =
      "Kalvo test resource: проверка встроенного ресурса.\nSecond line;with;fields\n";

  THFResourceStream plain("KALVO_TEST_PLAIN");
  EXPECT_EQ(plain.Bytes(), expected);
  std::string firstLine;
  // The stream can also be read like an istream, line by line.
  std::getline(plain, firstLine);
  EXPECT_EQ(firstLine + "\n", expected.substr(0, expected.find('\n') + 1));

  const auto stored = FindResource("KALVO_TEST_COMPRESSED");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->Compressed);
  // The stored bytes of the compressed resource differ from the text, so the equality at 390
  // proves it was inflated.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(stored->Data), stored->Size), expected);
  EXPECT_EQ(THFResourceStream("KALVO_TEST_COMPRESSED", true).Bytes(), expected);

  EXPECT_THROW(THFResourceStream("NO_SUCH_RESOURCE"), EKvException);
  EXPECT_THROW(THFResourceStream("KALVO_TEST_PLAIN", true), EKvException);  // not a zlib stream
}

}  // namespace
}  // namespace kv
