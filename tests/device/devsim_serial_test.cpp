// The simulator program as a user runs it beside the workstation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

TEST(DevsimSerialTest, HelpNamesEveryOption) {
  // KALVO_DEVSIM is a macro naming the simulator; popen runs it through the shell and the loop
  // reads all output until end of file.
  FILE* pipe = popen(KALVO_DEVSIM " --help", "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) help.append(buf, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, so the exit code is read with the wait macros.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char* option : {"serial", "--csv", "--synthetic", "--link", "--password", "--wrong-password",
                             "--manufacture", "--auto-start", "--noise", "--cut-frame-every", "--stall",
                             "--stall-after", "--frames"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(DevsimSerialTest, LinkLeadsToTheDeviceAndGoesAwayOnTermination) {
  testing::TTempDir dir;
  const std::string link = dir.File("ecg-port");
  // --link makes the simulator publish its pseudo-terminal as a symbolic link at that path.
  testing::TDevsim device({"serial", "--link", link});
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  {
    TSerialEcgSource source;
    source.Connect(link);
    std::string password;
    // Reading the password shows the link reaches a working device; the source closes before
    // termination.
    EXPECT_TRUE(source.GetPassword(password));
  }
  const int status = device.Terminate();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // symlink_status looks at the link itself, so a dangling link left behind would still count as
  // existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace kv
