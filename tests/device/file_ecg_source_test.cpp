// The CSV recording played as an electrocardiograph.
#include <gtest/gtest.h>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "uFileEcgSource.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Too few rows (14999), too few columns (11) and an absent file must each make Connect throw, with
// the path and the reason in the message, leaving the source closed.
TEST(FileEcgSourceTest, RefusesRecordingsItCannotPlayAndSaysWhy) {
  testing::TTempDir dir;
  struct TCase {
    const char* name;
    int rows, leads;
    const char* reason;  // part of the message
  } cases[] = {
      {"short.csv", 14999, 12, "14999 строк"},
      {"narrow.csv", 15000, 11, "11 столбцов"},
      {"missing.csv", 0, 0, "не прочитан"},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string file = dir.File(tc.name);
    // Zero rows means no file is written, which gives the missing-file case.
    if (tc.rows > 0) testing::WriteRecording(file, testing::MakeRecording(tc.rows, tc.leads));
    TFileEcgSource source;
    try {
      source.Connect(file);
      // Reached only when Connect returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const TEcgSourceException& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file), std::string::npos) << message;
      EXPECT_NE(message.find(tc.reason), std::string::npos) << message;
    }
    EXPECT_FALSE(source.IsConnected());
    std::string text;
    EXPECT_FALSE(source.GetPassword(text));
  }
}

// Block b carries rows b*20 to b*20+19 of each of the 12 leads, e.g. block 2, sample 5 is row 45;
// 25 blocks a second is 50 in the two-second window.
TEST(FileEcgSourceTest, PlaysTheRecordingInBlocksOfTwentyRows) {
  testing::TTempDir dir;
  const std::string file = dir.File("rec.csv");
  const TSmintM recording = testing::MakeRecording();
  testing::WriteRecording(file, recording);
  TFileEcgSource source;
  source.Connect(file);
  ASSERT_TRUE(source.IsConnected());
  // The presence test succeeds without touching the text it is given, so "kept" survives.
  std::string text = "kept", port, name;
  EXPECT_TRUE(source.GetPassword(text));  // a loaded file passes the presence test
  EXPECT_EQ(text, "kept");
  source.GetPort(port);
  source.GetName(name);
  EXPECT_EQ(port, file);
  EXPECT_EQ(name, "CVS File");

  testing::TBlockSink sink;
  source.Start(&testing::TBlockSink::Callback, &sink);
  // Waiting for three blocks first makes the window start after playback is running.
  ASSERT_TRUE(sink.WaitFor(3, 5s));
  const size_t before = sink.Count();
  std::this_thread::sleep_for(2s);
  const size_t inWindow = sink.Count() - before;
  EXPECT_TRUE(source.IsAlive());
  source.Stop();
  EXPECT_GE(inWindow, 30u);  // 25 a second, wide bounds for a loaded machine
  EXPECT_LE(inWindow, 70u);

  // Comparing from block 0 shows playback starts at row 0 with no block skipped.
  const auto blocks = sink.Blocks();
  for (size_t b = 0; b < blocks.size(); ++b) {
    ASSERT_EQ(blocks[b].size(), 12u);
    for (int lead = 0; lead < 12; ++lead) {
      ASSERT_EQ(blocks[b][lead].size(), 20u);
      for (int s = 0; s < 20; ++s) ASSERT_EQ(blocks[b][lead][s], recording[lead][b * 20 + s]) << b << " " << lead;
    }
  }
}

// Recordings are looked for in db beside the program; with no db folder the call returns false.
// The extension matches regardless of case, other files are left out, and the list comes sorted by
// path.
TEST(FileEcgSourceTest, ListsTheRecordingsBesideTheProgram) {
  testing::TTempDir dir;
  dir.PretendProgram("bin/kalvo");
  TFileEcgSource source;
  std::vector<std::string> list;
  EXPECT_FALSE(source.GetAvailableDevices(list));
  dir.Write("bin/db/b.csv", "1");
  dir.Write("bin/db/a.CSV", "1");
  dir.Write("bin/db/notes.txt", "1");
  EXPECT_TRUE(source.GetAvailableDevices(list));
  EXPECT_EQ(list, (std::vector<std::string>{dir.File("bin/db/a.CSV"), dir.File("bin/db/b.csv")}));
}

}  // namespace
}  // namespace kv
