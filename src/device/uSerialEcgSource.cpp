/*
 * Talks to the serial electrocardiograph over a raw line held exclusively. Connect resolves the
 * port name and opens the line, and command writes and text reads go through poll-based helpers
 * bounded by 100 ms. The reading thread's ThreadProcTact feeds received bytes to ProcessChunk,
 * which turns each frame into one negated sample per lead in FBlock and hands the block on once
 * FBlockPos wraps. FFd is shared across threads as an atomic, while FReadBuf and FCarry belong to
 * the reading thread. Disconnect stops that thread before closing the line.
 */
#include "uSerialEcgSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kv_config.h"
#include "kv_dbg_utils.h"
#include "kv_format.h"

namespace kv {
namespace {

constexpr uint8_t kCmdPrefix = 0xCC;
// Block lead of each frame sample, in frame order: I, III, V1..V6.
constexpr int kFrameLeads[8] = {leadI, leadIII, leadV1, leadV2, leadV3, leadV4, leadV5, leadV6};

using TClock = std::chrono::steady_clock;

// Gives the time left until the deadline, never negative, so once the deadline has passed poll
// returns at once.
int MsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until `size` bytes arrived or the timeout passed; returns the count (0 on errors).
size_t ReadWithTimeout(int fd, uint8_t* buf, size_t size, int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, MsLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Without POLLIN, an error, hangup or invalid descriptor ends the read with what has arrived
    // so far; any other event is polled again.
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      continue;
    }
    const ssize_t n = read(fd, buf + got, size - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteWithTimeout(int fd, const uint8_t* buf, size_t size, int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, buf + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // EAGAIN means the nonblocking output is full, so the loop waits for room within the remaining
    // time; any other error, or the time running out, fails the write.
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    const int left = MsLeft(deadline);
    if (left == 0 || poll(&p, 1, left) == 0) return false;
  }
  return true;
}

// Opens and configures the line; -1 when it does not open or does not take the settings.
int OpenSerialLine(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on the line and lets every later read and write be bounded
  // by poll.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  // TIOCEXCL refuses further opens of the line by others; a file that is not a terminal is
  // rejected before anything is changed.
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &tio) != 0) {
    close(fd);
    return -1;
  }
  // Raw 8N1 at 115200: no echo, no line editing, no character translation, no flow control.
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;  // reads wait in poll with their own timeout
  if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
    // The exclusive mark set above is cleared before closing, so a failed setup does not leave the
    // line locked.
    ioctl(fd, TIOCNXCL);
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

void CloseSerialLine(int fd) {
  ioctl(fd, TIOCNXCL);  // the exclusive mark outlives our descriptor when someone else holds the line
  close(fd);
}

}  // namespace

// The read buffer holds a whole chunk after the carried bytes. The carry is at most 19 bytes,
// because ScanEcgFrames leaves less than a frame, so 19 + 2048 fits in 2068.
TSerialEcgSourceBase::TSerialEcgSourceBase() : FBlock(MakeBlock()), FReadBuf(kReadChunk + kFrameSize) {}

TSerialEcgSourceBase::~TSerialEcgSourceBase() {
  Stop();
  Disconnect();
}

std::vector<std::string> TSerialEcgSourceBase::SystemSerialPorts() {
  std::vector<std::string> ports;
  std::error_code ec;
  for (const char* family : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"}) {
    for (int n = 0; n < 32; ++n) {
      std::string path = family + std::to_string(n);
      if (std::filesystem::exists(path, ec)) ports.push_back(std::move(path));
    }
  }
  if (const char* extra = std::getenv(kExtraPortsVariable)) {
    std::string list = extra;
    size_t from = 0;
    // Using <= lets the segment after the last ':' be read. Empty segments, as in "a::b", are
    // skipped, while duplicates of the fixed ports are kept.
    while (from <= list.size()) {
      size_t to = list.find(':', from);
      if (to == std::string::npos) to = list.size();
      std::string path = list.substr(from, to - from);
      if (!path.empty() && std::filesystem::exists(path, ec)) ports.push_back(std::move(path));
      from = to + 1;
    }
  }
  if (ports.size() > static_cast<size_t>(kMaxPorts)) ports.resize(kMaxPorts);
  return ports;
}

std::string TSerialEcgSourceBase::ResolvePortName(const std::string& portName) {
  if (!portName.empty() && portName[0] == '/') return portName;
  if (portName.size() > 3 && (portName[0] == 'C' || portName[0] == 'c') && (portName[1] == 'O' || portName[1] == 'o') &&
      (portName[2] == 'M' || portName[2] == 'm')) {
    const std::string digits = portName.substr(3);
    // Only one or two digits qualify. "com3" maps to the third entry, and "COM0" or a number past
    // the list gives an empty path. "COM123" falls through to "/dev/COM123".
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int n = std::stoi(digits);
      const auto ports = SystemSerialPorts();
      return n >= 1 && static_cast<size_t>(n) <= ports.size() ? ports[n - 1] : std::string();
    }
  }
  return "/dev/" + portName;
}

std::string TSerialEcgSourceBase::ExpectedPassword() {
  return gKVConfig ? gKVConfig->GetEcgSerialPassword() : TKVConfig::kDefaultEcgSerialPassword;
}

void TSerialEcgSourceBase::Connect(const std::string& port) {
  if (port.empty()) {
    throw EKvException(Format("Порт не назначен (src/device/uSerialEcgSource, строка %d)", __LINE__));
  }
  if (IsConnected()) return;
  // The port name is kept even when the line then fails to open, so GetPort reports what was asked
  // for.
  FPortName = port;
  const std::string path = ResolvePortName(port);
  if (!path.empty()) FFd = OpenSerialLine(path);
}

void TSerialEcgSourceBase::Disconnect() {
  // The reading thread must not outlive the line it reads.
  if (IsReadThreadRunning()) ReadThreadStop();
  // Taking the descriptor out first makes IsConnected false for other threads before the line is
  // closed.
  const int fd = FFd.exchange(-1);
  if (fd >= 0) CloseSerialLine(fd);
}

void TSerialEcgSourceBase::GetName(std::string& name) const { name = "ТЛ-3 ТЕЛМОРА"; }
void TSerialEcgDeviceEmulatedSource::GetName(std::string& name) const { name = "ТЛ-2 ТЕЛМОРА (эмуляция)"; }

bool TSerialEcgSourceBase::DeviceWriteCmd(uint8_t command) {
  if (!IsConnected()) return false;
  const uint8_t bytes[2] = {kCmdPrefix, command};
  return WriteWithTimeout(FFd, bytes, sizeof bytes, kIoTimeoutMs);
}

bool TSerialEcgSourceBase::DeviceReadText(std::string& text) {
  text.clear();
  if (!IsConnected()) return false;
  uint8_t buf[kTextMax];
  const size_t got = ReadWithTimeout(FFd, buf, sizeof buf, kIoTimeoutMs);
  size_t len = 0;
  while (len < got && buf[len] != 0) ++len;
  text.assign(reinterpret_cast<const char*>(buf), len);
  dbg(Format("Text = %s", text.c_str()));
  // Returns true whenever bytes arrived, even if the first is zero and the text is empty.
  return got > 0;
}

bool TSerialEcgSourceBase::GetPassword(std::string& text) {
  text.clear();
  if (!DeviceWriteCmd(cmdPassword)) return false;
  // The answer must equal the configured password exactly; a different answer fails but stays in
  // text.
  return DeviceReadText(text) && text == ExpectedPassword();
}

bool TSerialEcgSourceBase::GetManufactureInfo(std::string& text) {
  text.clear();
  if (!DeviceWriteCmd(cmdManufactureInfo)) return false;
  return DeviceReadText(text);
}

bool TSerialEcgSourceBase::GetAvailableDevices(std::vector<std::string>& list) {
  list.clear();
  // The search reuses this object's line, so any open line is closed first and the object is left
  // disconnected.
  Disconnect();
  for (const std::string& path : SystemSerialPorts()) {
    Connect(path);
    std::string password;
    const bool found = IsConnected() && GetPassword(password);
    Disconnect();
    if (found) {
      list.push_back(path);
      // Only the first answering port is taken, so the list has at most one entry, and that entry
      // also becomes the port name.
      break;
    }
  }
  FPortName.clear();
  if (!list.empty()) FPortName = list.front();
  return !list.empty();
}

void TSerialEcgSourceBase::Reset() {
  DeviceWriteCmd(cmdReset);
  DeviceWriteCmd(cmdStart);
}

void TSerialEcgSourceBase::Start(TEcgDataCallback callback, void* context) {
  SetCallback(callback, context);
  if (!IsReadThreadRunning()) FCarry = 0;  // bytes from before a stop belong to no frame of the new stream
  ReadThreadStart();
  if (HasStartCommand()) DeviceWriteCmd(StartCommand());
}

void TSerialEcgSourceBase::Stop() {
  DeviceWriteCmd(cmdStop);
  ReadThreadStop();
}

void TSerialEcgSourceBase::ThreadProcTact() {
  if (!IsConnected()) {
    usleep(kIoTimeoutMs * 1000);
    return;
  }
  // A frame cut by the end of the previous read continues at the start of this one.
  const auto passEnd = TClock::now() + std::chrono::milliseconds(kIoTimeoutMs);
  const size_t got = ReadWithTimeout(FFd, FReadBuf.data() + FCarry, kReadChunk, kIoTimeoutMs);
  // A line that hung up (adapter pulled, device gone) fails every read at once: wait out the read
  // time so the pass does not spin until the watchdog reconnects.
  if (got == 0) std::this_thread::sleep_until(passEnd);
  const size_t size = FCarry + got;
  // For example, 7 carried bytes and 2048 read make 2055; if ProcessChunk is done with 2040, the
  // last 15 move to the front as the next carry.
  const size_t used = ProcessChunk(FReadBuf.data(), size);
  FCarry = size - used;
  if (FCarry > 0) std::memmove(FReadBuf.data(), FReadBuf.data() + used, FCarry);
}

size_t TSerialEcgSourceBase::ProcessChunk(const uint8_t* data, size_t size) {
  static_assert(kFrameSize == 20);
  return ScanEcgFrames(data, size, [this](const uint8_t* f) {
    int blockPos = FBlockPos.load(std::memory_order_relaxed);
    for (int i = 0; i < 8; ++i) {
      const auto raw = static_cast<uint16_t>(EcgFrameSample(f, i));
      // Each sample is negated in 16 bits: 5 becomes -5, while -32768 stays -32768 because its
      // negation does not fit.
      FBlock[kFrameLeads[i]][blockPos] = static_cast<int16_t>(static_cast<uint16_t>(0u - raw));
    }
    // A full block is delivered, and collection restarts at position 0 of the same FBlock.
    if (++blockPos == kBlockSamples) {
      blockPos = 0;
      Deliver(FBlock);
    }
    FBlockPos.store(blockPos, std::memory_order_relaxed);
    OnDataReceived();
  });
}

}  // namespace kv
