// Devices that misbehave at the operating-system level: a serial line that hangs up, a USB
// device object that stops reading requests. The workstation must neither spin nor hang.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "uIOCTL.h"
#include "uIOCTLLink.h"
#include "uSerialEcgSource.h"
#include "uUSBEcgSource.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HostileDeviceTest, HungUpSerialLineDoesNotSpinTheReadingPass) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TSerialEcgSource source;
  source.Connect(name);
  close(slave);
  ASSERT_TRUE(source.IsConnected());
  close(master);  // the device end is gone: every read of the line fails at once

  // Each pass still takes the read time (a lower bound the pass guarantees, not a speed check).
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) source.ThreadProcTact();
  EXPECT_GE(Clock::now() - start, 3 * std::chrono::milliseconds(TSerialEcgSourceBase::kIoTimeoutMs));
  EXPECT_EQ(source.GetBlockPosition(), 0);
}

TEST(HostileDeviceTest, SerialIsAliveMayBeAskedWhileTheLineOpensAndCloses) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  TSerialEcgSource source;
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done) (void)source.IsAlive();
  });
  for (int i = 0; i < 20; ++i) {
    source.Connect(name);
    EXPECT_TRUE(source.IsConnected());
    source.Disconnect();
  }
  done = true;
  watchdog.join();
  close(master);
}

// A device object that greets, then never reads a request and floods the host with frames that
// are no answers.
class TDeafDevice {
 public:
  explicit TDeafDevice(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    FListen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 4) != 0)
      throw std::runtime_error("cannot listen at " + path);
    FThread = std::thread([this] { Run(); });
  }
  ~TDeafDevice() {
    HangUp();
    if (FClient >= 0) ::close(FClient);
    ::close(FListen);
  }
  // Ends the device; frees a host stuck in sending to it.
  void HangUp() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FClient >= 0) ::shutdown(FClient, SHUT_RDWR);
  }

 private:
  void Run() {
    pollfd p{FListen, POLLIN, 0};
    while (!FStop && ::poll(&p, 1, 50) <= 0) {
    }
    if (FStop) return;
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::string hello = usblink::EncodeHello(usblink::stOk);
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    FClient = fd;
    const std::string junk = "not an answer";
    while (!FStop) {
      if (::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) continue;
      if (errno != EAGAIN) return;
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 20);
    }
  }

  int FListen = -1;
  std::atomic<int> FClient{-1};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST(HostileDeviceTest, UsbDeviceThatStopsReadingFailsRequestsInsteadOfHanging) {
  testing::TTempDir dir;
  setenv(usblink::kFolderVariable, dir.Path().c_str(), 1);
  TDeafDevice device(usblink::EndpointPath(dir.Path().string(), 0));
  TDeviceHandle handle = DeviceTransport().Open(DeviceObjectName(0));
  ASSERT_NE(handle, kInvalidDeviceHandle) << LastDeviceError();

  // Far more requests than the unread queue holds; each must come back failed.
  auto requests = std::async(std::launch::async, [handle] {
    int succeeded = 0;
    for (int i = 0; i < 2000; ++i) {
      std::string text;
      if (QueryPassword(handle, text)) ++succeeded;
    }
    return succeeded;
  });
  // Only a hang can exhaust this wait.
  const bool returned = requests.wait_for(30s) == std::future_status::ready;
  if (!returned) device.HangUp();
  EXPECT_EQ(requests.get(), 0);
  ASSERT_TRUE(returned) << "a request never returned";
  CloseDevice(handle);
  unsetenv(usblink::kFolderVariable);
}

TEST(HostileDeviceTest, UsbDisconnectEndsTheReadingThread) {
  testing::TTempDir dir;
  setenv(usblink::kFolderVariable, dir.Path().c_str(), 1);
  {
    testing::TDevsim device({"usb", "--folder", dir.Path().string()});
    TUSBEcgSource source;
    source.Connect("ТЛ2-000");
    ASSERT_TRUE(source.IsConnected());
    testing::TBlockSink sink;
    source.Start(&testing::TBlockSink::Callback, &sink);
    ASSERT_TRUE(sink.WaitFor(2, 10s));
    // Without a Stop first: the device goes, and with it the thread that reads it.
    source.Disconnect();
    EXPECT_FALSE(source.IsReadThreadRunning());
    EXPECT_FALSE(source.IsConnected());
  }
  unsetenv(usblink::kFolderVariable);
}

}  // namespace
}  // namespace kv
