/*
 * Holds the state shared by the ergometer controls and the raw serial link beneath them. Property
 * getters and setters take FLock, and power values pass through NormalisePower before they are
 * stored. OpenDevice opens the named port exclusively and in non-blocking mode, then
 * SetupCommBuffers, SetupCommState and SetupCommTimeouts configure it. ReadPort and WritePort loop
 * over read and write and wait with poll until a deadline derived from the per-byte timeouts.
 * TBicStatistics applies every counter increment to its totals object as well, and Reset leaves
 * the totals untouched.
 */
#include "uBaseBicControl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "kv_format.h"
#include "kv_log.h"
#include "uBkThread.h"
#include "uDeviceStateInfo.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

using TClock = std::chrono::steady_clock;

// Gives the milliseconds until the deadline, clamped to 0 once it has passed, so the result can go
// straight to poll as its timeout.
int MsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A zero whole divides by 1, so an empty counter prints as 0% rather than dividing by zero; for
// example, 3 of 4 gives 75.0.
double Percent(int32_t part, int32_t whole) { return 100.0 * part / (whole == 0 ? 1 : whole); }

}  // namespace

std::string BicOpenFailedText(const std::string& portName) {
  return Format(
      "Подключение к велоэргометру отсутствует!\r\nНевозможно открыть заявленный порт [%s].\r\n"
      "Вероятно COM порт отсутствует или уже используется.",
      portName.c_str());
}

std::string BicNoAnswerText(const std::string& portName) {
  return Format("Подключение к велоэргометру отсутствует!\r\nУстройство по указанному порту [%s] не отвечает",
                portName.c_str());
}

// ---- TBicStatistics ----

TBicStatistics::TBicStatistics() : FTotals(new TBicStatistics(TNoTotals{})) {}

// Builds the totals object itself. FTotals stays empty here, so the totals have no totals of their
// own, and neither construction nor BuidTxtDescr goes deeper than one level.
TBicStatistics::TBicStatistics(TNoTotals) {}

// Applies one increment through a pointer to member, once to this object and once to the same
// counter of the totals, so both stay in step. Relaxed order is used because each counter is
// updated on its own, with no ordering against the others.
void TBicStatistics::Add(std::atomic<int32_t> TBicStatistics::*counter, int32_t value) {
  (this->*counter).fetch_add(value, std::memory_order_relaxed);
  if (FTotals) (FTotals.get()->*counter).fetch_add(value, std::memory_order_relaxed);
}

void TBicStatistics::IncWrited(int32_t requested, int32_t done) {
  Add(&TBicStatistics::FWriteRequested, requested);
  Add(&TBicStatistics::FWriteDone, done);
}

void TBicStatistics::IncReaded(int32_t requested, int32_t done) {
  Add(&TBicStatistics::FReadRequested, requested);
  Add(&TBicStatistics::FReadDone, done);
}

void TBicStatistics::IncSucessOp(int32_t started, int32_t succeeded) {
  Add(&TBicStatistics::FOpCount, started);
  Add(&TBicStatistics::FOpSuccess, succeeded);
}

// The counters are cleared one at a time, so a reader running at the same moment may see some of
// them cleared and others not.
void TBicStatistics::Reset() {
  for (auto counter : {&TBicStatistics::FOpCount, &TBicStatistics::FOpSuccess, &TBicStatistics::FWriteRequested,
                       &TBicStatistics::FWriteDone, &TBicStatistics::FReadRequested, &TBicStatistics::FReadDone}) {
    (this->*counter).store(0, std::memory_order_relaxed);
  }
}

// Each counter is loaded once into a local, so a count and its percentage come from the same
// value; 10 operations with 9 successes print 10(90.00%).
std::string TBicStatistics::BuidTxtDescr() const {
  const int32_t ops = OpCount(), writes = WriteRequested(), reads = ReadRequested();
  std::string text = Format("BIC_STATISTICS [OP/W/R = %d(%0.2f%%)/%d(%0.2f%%)/%d(%0.2f%%)]", ops,
                            Percent(OpSuccess(), ops), writes, Percent(WriteDone(), writes), reads,
                            Percent(ReadDone(), reads));
  if (FTotals) text += "; TOTALL " + FTotals->BuidTxtDescr();
  return text;
}

// ---- TBaseBicControl ----

TBaseBicControl::TBaseBicControl(const std::string& portName) : FPortName(portName), FNextStatLogTick(GetTickCount()) {}

// The qualified call names the base version explicitly; in a destructor a virtual call would not
// reach a derived override anyway.
TBaseBicControl::~TBaseBicControl() { TBaseBicControl::CloseDevice(); }

int TBaseBicControl::NormalisePower(int watts) {
  // Integer division truncates toward zero and the result is then clamped: 137 gives 135, 12 gives
  // 10 and then 25, 480 gives 400, and any negative value ends at 25.
  const int v = watts / kPowerStep * kPowerStep;
  return v < kMinPower ? kMinPower : v > kMaxPower ? kMaxPower : v;
}

bool TBaseBicControl::GetIsConnected() {
  std::lock_guard lock(FLock);
  return FIsConnected;
}

void TBaseBicControl::SetIsConnected(bool value) {
  std::lock_guard lock(FLock);
  FIsConnected = value;
}

bool TBaseBicControl::GetEditState() {
  std::lock_guard lock(FLock);
  return FEditState;
}

std::string TBaseBicControl::GetPortName() {
  std::lock_guard lock(FLock);
  return FPortName;
}

int TBaseBicControl::GetSpeed() {
  std::lock_guard lock(FLock);
  return FSpeed;
}

void TBaseBicControl::SetSpeed(int value) {
  std::lock_guard lock(FLock);
  FSpeed = value;
}

int TBaseBicControl::GetDstPower() {
  std::lock_guard lock(FLock);
  return FDstPower;
}

void TBaseBicControl::SetDstPower(int value) {
  // The value is normalised before the lock is taken, so the lock covers only the store.
  const int v = NormalisePower(value);
  std::lock_guard lock(FLock);
  FDstPower = v;
}

int TBaseBicControl::GetSrcPower() {
  std::lock_guard lock(FLock);
  return FSrcPower;
}

void TBaseBicControl::SetSrcPower(int value) {
  const int v = NormalisePower(value);
  std::lock_guard lock(FLock);
  FSrcPower = v;
}

void TBaseBicControl::TestCallback() {}

void TBaseBicControl::Edit() {
  std::lock_guard lock(FLock);
  FEditState = true;
}

void TBaseBicControl::Post() {
  std::lock_guard lock(FLock);
  FEditState = false;
}

void TBaseBicControl::ChangeChSS(int, int, int) {}
void TBaseBicControl::ChangeStepTime(int, int) {}
void TBaseBicControl::ChangePrivateControl(bool) {}
void TBaseBicControl::ChangeKeyboardEnabled(bool) {}

void TBaseBicControl::Test() {
  // A false return from Execute becomes Abort, the silent end of the calling action.
  if (!TDeviceStateInfo::Execute("Тестирование оборудования", [this] { TestCallback(); })) Abort();
}

void TBaseBicControl::WriteLowBicStat(int power, int speed) {
  const uint32_t now = GetTickCount();
  {
    std::lock_guard lock(FLock);
    // Ticks are compared by their signed difference so the check stays correct across the 32-bit
    // wrap of GetTickCount. With next at 15000, a now of 14000 gives -1000 and returns; a now of
    // 15000 logs and moves next to 20000. The constructor starts next at the current tick, so the
    // first call logs.
    if (static_cast<int32_t>(now - FNextStatLogTick) < 0) return;
    FNextStatLogTick = now + kStatLogPeriodMs;
  }
  // The log call sits outside the lock, because only the time check needs it.
  LogDF("Вело стат. - %d Вт, %d Об", power, speed);
}

// ---- the port ----

void TBaseBicControl::OpenDevice() {
  const std::string name = GetPortName();
  LogDF("TBaseBicControl.OpenDevice for [%s]", name.c_str());
  // Any earlier handle is closed first, so reopening does not leak a descriptor.
  CloseDevice();
  const std::string path = name.empty() ? std::string() : TSerialEcgSourceBase::ResolvePortName(name);
  // An empty name or a name that does not resolve skips open. O_NONBLOCK keeps open and read from
  // blocking on the line, and O_NOCTTY stops the port from becoming the controlling terminal.
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A serial port serves one program: a line someone else holds exclusively does not open.
  if (fd >= 0 && (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0)) {
    // A path that is not a terminal and a failed TIOCEXCL both end here, leaving the control
    // without a port.
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    LogDF("TBaseBicControl.OpenDevice failed for [%s]", name.c_str());
    return;
  }
  // The handle is stored only after the checks pass, so IsOpened is true only for a port opened
  // exclusively; the setup steps below read it back.
  FPortHandle = fd;
  SetupCommBuffers();
  SetupCommState();
  SetupCommTimeouts();
}

void TBaseBicControl::CloseDevice() {
  // exchange makes the close happen once, even when CloseDevice runs both explicitly and from the
  // destructor.
  const int fd = FPortHandle.exchange(-1);
  if (fd < 0) return;
  // Clears the exclusive mode set at open before the descriptor is released.
  ioctl(fd, TIOCNXCL);
  close(fd);
}

void TBaseBicControl::SetupCommBuffers() {
  if (IsOpened()) SetQueueSizes(4096, 4096);
}

void TBaseBicControl::SetupCommState() {
  const int fd = FPortHandle;
  if (fd < 0) return;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    LogDF("TBaseBicControl.SetupCommState failed for [%s]", GetPortName().c_str());
    return;
  }
  // Binary frames: no echo, no line editing, no translation, and no software flow control (the
  // XON/XOFF characters may occur inside a frame).
  cfmakeraw(&tio);
  // Sets 8 data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores the
  // modem lines and CREAD turns the receiver on.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  // VMIN and VTIME of 0 make read return at once with whatever is buffered, matching the
  // non-blocking descriptor; ReadPort does its waiting with poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // A failure is only logged: the port stays open with whatever settings it already had.
  if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
    LogDF("TBaseBicControl.SetupCommState failed for [%s]", GetPortName().c_str());
  }
}

void TBaseBicControl::SetupCommTimeouts() {
  if (IsOpened()) SetTimeouts(0, 0);
}

void TBaseBicControl::SetTimeouts(int readMsPerByte, int writeMsPerByte) {
  FReadMsPerByte = readMsPerByte;
  FWriteMsPerByte = writeMsPerByte;
}

void TBaseBicControl::SetQueueSizes(int inBytes, int outBytes) {
  FInQueue = inBytes;
  FOutQueue = outBytes;
}

int TBaseBicControl::ReadPort(uint8_t* buffer, int size) {
  const int fd = FPortHandle;
  if (fd < 0 || size <= 0) return 0;
  // The deadline is the per-byte timeout times size, so 2 ms per byte and 10 bytes give 20 ms.
  // With the default of 0 the deadline is now, and the first empty read ends the loop with what
  // had arrived.
  const auto deadline = TClock::now() + std::chrono::milliseconds(FReadMsPerByte.load() * size);
  int got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, static_cast<size_t>(size - got));
    // A partial read advances the buffer, and the loop continues until size bytes have arrived.
    if (n > 0) {
      got += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing buffered (EAGAIN), or a line that hung up (EIO, end of file): wait for more only
    // within the read time, and never spin on a dead line.
    if (n < 0 && errno != EAGAIN) break;
    const int left = MsLeft(deadline);
    if (left == 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, left);
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
  }
  return got;
}

int TBaseBicControl::WritePort(const uint8_t* data, int size) {
  const int fd = FPortHandle;
  if (fd < 0 || size <= 0) return 0;
  const int perByte = FWriteMsPerByte.load();
  // The deadline is the per-byte write timeout times size, or kMaxWriteMs when that timeout is 0:
  // 3 ms and 8 bytes allow 24 ms, while 0 allows 100 ms.
  const auto deadline = TClock::now() + std::chrono::milliseconds(perByte > 0 ? perByte * size : kMaxWriteMs);
  int done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the driver's output queue is full, so the loop waits with poll for room until
    // the deadline.
    if (n < 0 && errno != EAGAIN) break;
    const int left = MsLeft(deadline);
    pollfd p{fd, POLLOUT, 0};
    if (left == 0 || poll(&p, 1, left) <= 0) break;
  }
  return done;
}

void TBaseBicControl::PurgeRx() {
  const int fd = FPortHandle;
  // TCIFLUSH drops the received bytes not yet read, so the next read starts with fresh data.
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

}  // namespace kv
