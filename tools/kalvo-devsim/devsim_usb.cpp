// Simulated USB electrocardiographs "ТЛ-2 ТЕЛМОРА": one endpoint "telmora2-NNN" per device in the
// device folder, answering the seven device-control requests (frames of uIOCTLLink.h).
#include "devsim_usb.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devsim_signal.h"
#include "kv_cp1251.h"
#include "uIOCTL.h"
#include "uIOCTLLink.h"

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;
using kv::usblink::TAnswer;
using kv::usblink::TRequest;

constexpr int kBlockSamples = kv::kEcgReadSamples;
constexpr auto kBlockPeriod = std::chrono::milliseconds(40);
// A read that cannot be answered within this time fails (the host asks again).
constexpr auto kMaxReadWait = std::chrono::milliseconds(100);
// Blocks kept for leads that lag behind the others.
constexpr size_t kMaxKeptBlocks = 250;

// Set by the main thread once the process is asked to stop: only the main thread looks at the
// signal flag (and only it takes the stop signals), the device threads look here.
std::atomic<bool> gDevicesStop{false};

struct UsbOptions {
  std::string folder;
  int count = 1;
  bool garbage = false;
  std::string passwordBase = "ТЛ2";
  std::string manufacture = "ТЛ-2 ТЕЛМОРА, симулятор kalvo-devsim";
};

using Block = std::array<std::array<int16_t, kBlockSamples>, kv::kLeadCount12>;

int16_t Negate16(int16_t v) { return static_cast<int16_t>(-static_cast<int32_t>(v)); }

// One device: its stream state and its endpoint. Served by one thread.
class UsbDevice {
 public:
  UsbDevice(int number, const DevsimOptions& common, const UsbOptions& usb)
      : FCommon(common), FUsb(usb), FRandom(static_cast<unsigned>(number) + 1u) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    FPassword = usb.passwordBase + suffix;
    FPath = kv::usblink::EndpointPath(usb.folder, number);
    // Each start plays from the beginning: keep pristine signals and copy them on start.
    FMainPristine = common.csvFile.empty() ? TSignalSource() : TSignalSource(common.csvFile);
  }
  ~UsbDevice() {
    if (FListen >= 0) ::close(FListen);
    if (FClient >= 0) ::close(FClient);
    if (!FPath.empty() && FListen >= 0) ::unlink(FPath.c_str());
  }
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  const std::string& Path() const { return FPath; }
  const std::string& Password() const { return FPassword; }

  void Listen() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (FPath.size() >= sizeof addr.sun_path) throw std::runtime_error("endpoint path too long: " + FPath);
    std::memcpy(addr.sun_path, FPath.c_str(), FPath.size() + 1);
    struct stat st{};
    if (::lstat(FPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(FPath.c_str());
    FListen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 8) != 0)
      throw std::runtime_error("cannot create endpoint " + FPath + ": " + std::strerror(errno));
  }

  // Serves the endpoint until the process is asked to stop.
  void Run() {
    while (!gDevicesStop.load()) {
      pollfd fds[2] = {{FListen, POLLIN, 0}, {FClient, POLLIN, 0}};
      const int ready = ::poll(fds, FClient >= 0 ? 2 : 1, 100);
      if (ready <= 0) continue;
      if (fds[0].revents & POLLIN) Accept();
      if (FClient >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ServeOne();
    }
  }

 private:
  enum class Mode { Stopped, Acquisition, TestSignal };

  void Accept() {
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A host that closed the device and opens it again at once: its close came first, though this
    // loop may see the new open before it (as a device would, the close is taken first).
    if (FClient >= 0 && HungUp(FClient)) {
      ::close(FClient);
      FClient = -1;
    }
    // Opened exclusively: a second open while one is in use is refused.
    const bool busy = FClient >= 0;
    Send(fd, kv::usblink::EncodeHello(busy ? kv::usblink::stBusy : kv::usblink::stOk));
    if (busy) {
      ::close(fd);
      return;
    }
    FClient = fd;
  }

  // The host closed its end and sent nothing more to serve.
  static bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c = 0;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

  static void Send(int fd, const std::string& frame) { (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL); }

  void ServeOne() {
    std::string frame(kv::usblink::kMaxFrame + 1, '\0');
    const ssize_t got = ::recv(FClient, frame.data(), frame.size(), 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) return;
      ::close(FClient);  // the host closed the device; the stream state stays as it is
      FClient = -1;
      return;
    }
    frame.resize(static_cast<size_t>(got));
    TRequest request;
    TAnswer answer;
    if (!kv::usblink::DecodeRequest(frame, request)) {
      answer.Status = kv::usblink::stFailed;  // not a request: fail it without a sequence to match
    } else {
      answer.Seq = request.Seq;
      answer.Status = Handle(request, answer.Output) ? kv::usblink::stOk : kv::usblink::stFailed;
    }
    if (FUsb.garbage) {
      std::uniform_int_distribution<int> length(1, 48), byte(0, 255);
      std::string junk(static_cast<size_t>(length(FRandom)), '\0');
      for (char& c : junk) c = static_cast<char>(byte(FRandom));
      Send(FClient, junk);
      return;
    }
    Send(FClient, kv::usblink::EncodeAnswer(answer));
  }

  bool Handle(const TRequest& request, std::string& output) {
    switch (request.Code) {
      case kv::IOCTL_ECG_START: StartStream(Mode::Acquisition); return true;
      case kv::IOCTL_ECG_TEST_SIGNAL: StartStream(Mode::TestSignal); return true;
      case kv::IOCTL_ECG_STOP: FMode = Mode::Stopped; return true;
      case kv::IOCTL_ECG_REST_MODE: return true;  // acknowledged; the stream goes on
      case kv::IOCTL_ECG_PASSWORD:
        return Text(request, FCommon.wrongPassword ? "НЕ-" + FPassword : FPassword, output);
      case kv::IOCTL_ECG_MANUFACTURE_INFO:
        return Text(request, FCommon.manufactureInfo.empty() ? FUsb.manufacture : FCommon.manufactureInfo,
                    output);
      case kv::IOCTL_ECG_READ_DATA: return Read(request, output);
      default: return false;
    }
  }

  static bool Text(const TRequest& request, const std::string& utf8, std::string& output) {
    if (request.OutputSize < kv::kEcgTextBufferBytes) return false;
    output = kv::Utf8ToCp1251(utf8);
    output.resize(kv::kEcgTextBufferBytes - 1, '\0');
    output.push_back('\0');
    return true;
  }

  void StartStream(Mode mode) {
    FMode = mode;
    FSignal = mode == Mode::TestSignal ? TSignalSource() : FMainPristine;
    FStart = Clock::now();
    FLeadBlock.fill(0);
    FBlocks.clear();
    FFirstBlock = 0;
    FStallBlock = static_cast<uint64_t>(std::max(0, FCommon.stallAfterFrames)) / kBlockSamples;
  }

  bool Read(const TRequest& request, std::string& output) {
    if (request.Input.size() != kv::kEcgReadBufferBytes || request.OutputSize < kv::kEcgReadBufferBytes) return false;
    const auto lead = static_cast<int32_t>(kv::usblink::GetU32(request.Input.data()));
    const uint32_t count = kv::usblink::GetU32(request.Input.data() + 4);
    const bool recorded =
        std::find(kv::kRecordedLeads12.begin(), kv::kRecordedLeads12.end(), lead) != kv::kRecordedLeads12.end();
    if (!recorded || count != kBlockSamples) return false;
    if (FMode == Mode::Stopped) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    }
    const uint64_t k = FLeadBlock[static_cast<size_t>(lead)];
    Clock::time_point due = FStart + kBlockPeriod * static_cast<int64_t>(k + 1);
    if (k >= FStallBlock && FCommon.stallMs > 0) due += std::chrono::milliseconds(FCommon.stallMs);
    const auto now = Clock::now();
    if (due - now > kMaxReadWait) {  // a stall: nothing to give yet
      std::this_thread::sleep_for(kMaxReadWait);
      return false;
    }
    if (due > now) std::this_thread::sleep_for(due - now);
    const Block& block = BlockAt(k);
    output.resize(kv::kEcgReadBufferBytes);
    for (int i = 0; i < kBlockSamples; ++i) {
      const auto v = static_cast<uint16_t>(block[static_cast<size_t>(lead)][static_cast<size_t>(i)]);
      output[static_cast<size_t>(2 * i)] = static_cast<char>(v & 0xFFu);
      output[static_cast<size_t>(2 * i + 1)] = static_cast<char>(v >> 8);
    }
    FLeadBlock[static_cast<size_t>(lead)] = k + 1;
    return true;
  }

  // Block k of the stream (device values: the signal's values negated).
  const Block& BlockAt(uint64_t k) {
    while (FFirstBlock + FBlocks.size() <= k) {
      Block block{};
      for (int i = 0; i < kBlockSamples; ++i) {
        const auto moment = FSignal.Next();
        for (int l = 0; l < kv::kLeadCount12; ++l)
          block[static_cast<size_t>(l)][static_cast<size_t>(i)] = Negate16(moment[static_cast<size_t>(l)]);
      }
      FBlocks.push_back(block);
    }
    // Forget the blocks every lead has read, and the oldest ones of a host that reads some leads only.
    uint64_t lowest = k;
    for (int l : kv::kRecordedLeads12) lowest = std::min(lowest, FLeadBlock[static_cast<size_t>(l)]);
    while (!FBlocks.empty() && (FFirstBlock < lowest || FBlocks.size() > kMaxKeptBlocks) && FFirstBlock < k) {
      FBlocks.pop_front();
      ++FFirstBlock;
    }
    for (int l : kv::kRecordedLeads12)
      FLeadBlock[static_cast<size_t>(l)] = std::max(FLeadBlock[static_cast<size_t>(l)], FFirstBlock);
    return FBlocks[static_cast<size_t>(k - FFirstBlock)];
  }

  const DevsimOptions& FCommon;
  const UsbOptions& FUsb;
  std::string FPassword;
  std::string FPath;
  int FListen = -1;
  int FClient = -1;
  std::mt19937 FRandom;

  Mode FMode = Mode::Stopped;
  TSignalSource FMainPristine;
  TSignalSource FSignal;
  Clock::time_point FStart{};
  std::array<uint64_t, kv::kLeadCount12> FLeadBlock{};
  std::deque<Block> FBlocks;
  uint64_t FFirstBlock = 0;
  uint64_t FStallBlock = 0;
};

// Parses the usb options among the arguments the common parser left; false with a message.
bool ParseUsbOptions(const std::vector<std::string>& args, UsbOptions& usb, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--folder") {
      auto v = value();
      if (!v || v->empty()) return error = "--folder needs a folder", false;
      usb.folder = *v;
    } else if (a == "--count") {
      auto v = value();
      int n = 0;
      try {
        n = v ? std::stoi(*v) : 0;
      } catch (const std::exception&) {
        n = 0;
      }
      if (n < 1 || n > kv::kMaxDeviceNumber + 1) return error = "--count needs a number from 1 to 1000", false;
      usb.count = n;
    } else if (a == "--garbage") {
      usb.garbage = true;
    } else {
      return error = "unknown usb option: " + a, false;
    }
  }
  return true;
}

}  // namespace

const char* UsbHelpText() {
  return "\n"
         "USB devices (kalvo-devsim usb): \"ТЛ-2 ТЕЛМОРА\" device objects telmora2-000, telmora2-001, ...,\n"
         "answering the seven device-control requests; prints \"usb FOLDER\" once they all exist.\n"
         "  --folder DIR           folder of the device objects (default: $KALVO_USB_FOLDER, else\n"
         "                         $XDG_RUNTIME_DIR/kalvo-usb, else /tmp/kalvo-usb); point the\n"
         "                         workstation at it with KALVO_USB_FOLDER or USB_DEVICE_FOLDER\n"
         "  --count N              number of devices (default 1)\n"
         "  --password TEXT        password base: device n reports TEXT-NNN (default ТЛ2-000, ...)\n"
         "  --wrong-password       report \"НЕ-\" before the password, so the presence test fails\n"
         "  --stall MS             after --stall-after sample moments of a start, read requests fail\n"
         "                         for MS milliseconds, once; then the stream goes on\n"
         "  --garbage              answer every request with random bytes\n"
         "  A start plays --csv (from its loop's start) or the synthetic ECG from its beginning (values negated against the\n"
         "  recording, recorded leads only); the test-signal request plays the synthetic ECG.\n";
}

int RunUsbDevices(const DevsimOptions& options) {
  UsbOptions usb;
  std::string error;
  if (!ParseUsbOptions(options.rest, usb, error)) {
    std::fprintf(stderr, "kalvo-devsim: %s\n", error.c_str());
    return 2;
  }
  if (!options.password.empty()) usb.passwordBase = options.password;
  if (usb.folder.empty()) usb.folder = kv::usblink::DeviceFolder();
  try {
    std::filesystem::create_directories(usb.folder);
    std::vector<std::unique_ptr<UsbDevice>> devices;
    for (int n = 0; n < usb.count; ++n) {
      devices.push_back(std::make_unique<UsbDevice>(n, options, usb));
      devices.back()->Listen();
    }
    std::printf("usb %s\n", usb.folder.c_str());
    std::fflush(stdout);
    std::vector<std::thread> threads;
    threads.reserve(devices.size());
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);  // the device threads inherit the mask
    for (auto& d : devices) threads.emplace_back([&d] { d->Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gDevicesStop.store(true);
    for (auto& t : threads) t.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-devsim: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace devsim
