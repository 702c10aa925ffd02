/*
 * Plays a serial ECG device on a pseudo-terminal. RunSerialDevice opens a raw 115200-baud pty,
 * optionally symlinks a path to it, prints the slave name and hands the master side to
 * TSerialDevice. Its Run loop waits in ppoll for either commands or the next frame deadline. It
 * decodes two-byte commands (0xCC, then a code) that start, stop, rewind or request a text. It
 * then sends every frame that has fallen due. Frames are paced from a fixed start time and frame
 * number, so a late wake-up sends several frames at once instead of drifting.
 */
#include "devsim_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devsim_signal.h"
#include "kv_config.h"

namespace devsim {
namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::microseconds(2000);  // 500 frames a second
constexpr int kFrameSize = 20;
// The eight leads a frame carries, in frame order; the other four leads are never sent.
constexpr int kFrameLeads[8] = {kv::leadI, kv::leadIII, kv::leadV1, kv::leadV2,
                                kv::leadV3, kv::leadV4, kv::leadV5, kv::leadV6};

enum class TMode { Idle, Recording, TestSignal };

class TSerialDevice {
 public:
  TSerialDevice(const DevsimOptions& options, int master)
      : FOpt(options), FMaster(master), FMain(options.csvFile.empty() ? std::make_unique<TSignalSource>()
                                                                     : std::make_unique<TSignalSource>(options.csvFile)) {
    FPassword = options.password.empty() ? std::string(kv::TKVConfig::kDefaultEcgSerialPassword) : options.password;
    // Picks one of two fixed 16-character texts, whichever differs from the real password.
    if (options.wrongPassword) FPassword = "1234567890123456" == FPassword ? "6543210987654321" : "1234567890123456";
    FInfo = options.manufactureInfo.empty() ? "TELMORA TL-3 kalvo-devsim" : options.manufactureInfo;
    if (options.autoStart) StartStreaming(TMode::Recording);
  }

  void Run() {
    while (!StopRequested()) {
      timespec wait{0, 20'000'000};
      if (FMode != TMode::Idle) {
        const auto due = NextDue() - TClock::now();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due).count();
        // Waits until the next frame is due, but at most 20 ms so StopRequested is checked
        // regularly; for example, a frame due in 3 ms gives a 3 ms wait, and an overdue frame
        // gives no wait at all.
        wait = ns <= 0 ? timespec{0, 0} : timespec{0, std::min<long>(static_cast<long>(ns), 20'000'000L)};
      }
      pollfd p{FMaster, POLLIN, 0};
      if (ppoll(&p, 1, &wait, nullptr) > 0 && (p.revents & POLLIN)) ReadCommands();
      if (FMode != TMode::Idle) SendDueFrames();
    }
  }

 private:
  // Frame n is due at start + n × 2 ms; for example, frame 250 is due 500 ms after the start.
  TClock::time_point NextDue() const { return FStart + FFrameNo * kFramePeriod; }

  void StartStreaming(TMode mode) {
    // Only a start from Idle resets the clock, so switching between recording and test signal
    // keeps the frame timing. The per-start sent count resets on every start, so the frame limit
    // and the stall count from each start command.
    if (FMode == TMode::Idle) {
      FStart = TClock::now();
      FFrameNo = 0;
      FStallEnd = {};
    }
    FMode = mode;
    FSentSinceStart = 0;
  }

  void ReadCommands() {
    uint8_t buf[256];
    const ssize_t n = read(FMaster, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      // Bytes before a 0xCC prefix are dropped. FPrefix persists across reads, so a command split
      // between two reads still pairs up.
      if (!FPrefix) {
        FPrefix = buf[i] == 0xCC;
        continue;
      }
      FPrefix = false;
      switch (buf[i]) {
        case 0xC0: StartStreaming(TMode::Recording); break;
        case 0xC1: StartStreaming(TMode::TestSignal); break;
        case 0x80: FMode = TMode::Idle; break;
        case 0xC2:
          FMode = TMode::Idle;
          FMain->Rewind();
          FTest.Rewind();
          break;
        case 0x40: SendText(FPassword); break;
        case 0xA0: SendText(FInfo); break;
        case 0xCC: FPrefix = true; break;  // a lone prefix: the next byte pairs with this one
        default: break;
      }
    }
  }

  void SendText(const std::string& text) {
    std::string out = text;
    out.push_back('\0');
    Send(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }

  void SendDueFrames() {
    std::vector<uint8_t> out;
    const auto now = TClock::now();
    while (FMode != TMode::Idle && NextDue() <= now) {
      if (FOpt.frameLimit > 0 && FSentSinceStart >= FOpt.frameLimit) {
        // Skips the backlog without advancing the signal. For example, if 1001 ms have elapsed,
        // 1001/2 + 1 = 501, so the next frame is due at 1002 ms.
        FFrameNo = (now - FStart) / kFramePeriod + 1;  // silent until the next start, the signal waits
        break;
      }
      const auto values = FMode == TMode::TestSignal ? FTest.Next() : FMain->Next();
      ++FFrameNo;
      // The stall fires once per start from Idle, because FStallEnd is cleared only there. Stalled
      // moments still consume signal values but do not count as sent.
      if (FOpt.stallMs > 0 && FSentSinceStart == FOpt.stallAfterFrames && FStallEnd == TClock::time_point{}) {
        FStallEnd = now + std::chrono::milliseconds(FOpt.stallMs);
        std::fprintf(stderr, "kalvo-devsim: stalling for %d ms\n", FOpt.stallMs);
      }
      if (now < FStallEnd) continue;  // the device is silent: the moments pass unsent
      ++FSentSinceStart;
      AppendFrame(out, values);
    }
    if (!out.empty()) Send(out.data(), out.size());
  }

  void AppendFrame(std::vector<uint8_t>& out, const std::array<int16_t, 12>& values) {
    // Header AA BB CC, then a counter that wraps at 256.
    uint8_t frame[kFrameSize] = {0xAA, 0xBB, 0xCC, static_cast<uint8_t>(FCounter++)};
    for (int i = 0; i < 8; ++i) {
      // The device's sign is opposite to the recording's: the workstation negates it back.
      const auto v = static_cast<uint16_t>(0u - static_cast<uint16_t>(values[kFrameLeads[i]]));
      frame[4 + 2 * i] = static_cast<uint8_t>(v & 0xFF);
      frame[5 + 2 * i] = static_cast<uint8_t>(v >> 8);
    }
    // The count has already been incremented here, so with N = 5 the 5th, 10th, ... frames are
    // cut.
    const bool cut = FOpt.cutFrameEvery > 0 && FSentSinceStart % FOpt.cutFrameEvery == 0;
    // A cut frame lost its first half, header included.
    out.insert(out.end(), frame + (cut ? kFrameSize / 2 : 0), frame + kFrameSize);
    for (int i = 0; i < FOpt.noiseBytes; ++i) {
      // A linear congruential step; its upper bits give the noise byte.
      FNoise = FNoise * 1103515245u + 12345u;
      const auto b = static_cast<uint8_t>(FNoise >> 16);
      out.push_back(b == 0xAA ? 0x55 : b);  // noise never holds a frame start
    }
  }

  // A line nobody reads fills up: what does not fit is lost, as on a real serial line.
  void Send(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = write(FMaster, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  const DevsimOptions& FOpt;
  int FMaster;
  std::unique_ptr<TSignalSource> FMain;
  TSignalSource FTest;
  std::string FPassword, FInfo;
  TMode FMode = TMode::Idle;
  TClock::time_point FStart{}, FStallEnd{};
  int64_t FFrameNo = 0;
  int FSentSinceStart = 0;
  uint8_t FCounter = 0;
  uint32_t FNoise = 12345;
  bool FPrefix = false;
};

}  // namespace

int RunSerialDevice(const DevsimOptions& options) {
  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B115200);
  cfsetospeed(&raw, B115200);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::fprintf(stderr, "kalvo-devsim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  // The slave stays open here so the line lives while the workstation opens and closes it.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  int rc = 0;
  try {
    TSerialDevice device(options, master);
    if (!options.link.empty()) {
      struct stat st {};
      // Only an existing symlink is replaced; any other file at that path makes symlink fail and
      // ends the run with code 1.
      if (lstat(options.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(options.link.c_str());
      if (symlink(name, options.link.c_str()) != 0) {
        std::fprintf(stderr, "kalvo-devsim: cannot link %s: %s\n", options.link.c_str(), std::strerror(errno));
        rc = 1;
      }
    }
    if (rc == 0) {
      // Reports the device path on stdout for whoever launched the simulator.
      std::printf("serial %s\n", name);
      std::fflush(stdout);
      device.Run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-devsim: %s\n", e.what());
    rc = 1;
  }
  // The link is removed only when it was created.
  if (!options.link.empty() && rc == 0) unlink(options.link.c_str());
  close(slave);
  close(master);
  return rc;
}

}  // namespace devsim
