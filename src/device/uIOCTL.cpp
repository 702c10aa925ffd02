/*
 * Implements the USB device functions over a transport whose device objects are Unix
 * SOCK_SEQPACKET endpoints in the device folder. Open connects and waits for a hello frame;
 * Control sends one sequenced request and waits for the matching answer under a per-link lock; the
 * free functions build on Control to query texts, switch acquisition modes and read lead samples.
 * Discovery probes each numbered object name and identifies devices by their password. Errors are
 * kept per thread and read back with LastDeviceError.
 */
#include "uIOCTL.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kv_cp1251.h"
#include "kv_log.h"
#include "uBkThread.h"
#include "uIOCTLLink.h"

namespace kv {

namespace {

// Per thread, so a failure on the reading thread cannot overwrite the text another thread is about
// to read.
thread_local std::string tLastError;

void SetError(std::string text) { tLastError = std::move(text); }

// Six hex digits, zero-filled: code 0x22 prints as 0x000022.
std::string CodeText(uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", code);
  return buf;
}

// The stand-in transport: device objects are SOCK_SEQPACKET endpoints in the device folder.
class TSocketTransport final : public IDeviceTransport {
 public:
  static constexpr int kHelloTimeoutMs = 1000;
  // A device that does not answer within this time fails the request (the answer, should it come
  // later, is skipped by its sequence number).
  static constexpr int kAnswerTimeoutMs = 2000;

  TDeviceHandle Open(const std::string& objectName) override;
  void Close(TDeviceHandle handle) override;
  bool Control(TDeviceHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
               uint32_t outputSize, uint32_t* returned) override;

 private:
  // Shared through shared_ptr, so Close can remove the map entry while a Control still holds the
  // link.
  struct TLink {
    std::string Name;
    std::mutex Lock;  // one request/answer at a time
    uint32_t Seq = 0;
    bool Reported = false;  // a protocol failure was logged already
    bool Closed = false;    // under Lock: the descriptor is gone (its number may be reused)
  };
  std::shared_ptr<TLink> Find(TDeviceHandle handle);
  // Receives one frame within the time left until deadline; "" on failure with the reason set.
  static bool Receive(int fd, uint32_t deadline, std::string& frame, std::string& why);

  std::mutex FLock;
  std::map<TDeviceHandle, std::shared_ptr<TLink>> FLinks;
};

bool TSocketTransport::Receive(int fd, uint32_t deadline, std::string& frame, std::string& why) {
  for (;;) {
    // The signed difference turns a passed deadline negative even across a tick wrap: deadline 5
    // at tick 4294967295 leaves 6 ms.
    const int32_t left = static_cast<int32_t>(deadline - GetTickCount());
    if (left <= 0) {
      why = "нет ответа";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      why = std::string("ошибка ожидания: ") + std::strerror(errno);
      return false;
    }
    // A poll timeout loops back so the clock check above reports no answer.
    if (ready == 0) continue;
    // One byte past the largest frame, so a truncated oversized frame still shows a length above
    // kMaxFrame.
    frame.resize(usblink::kMaxFrame + 1);
    const ssize_t got = ::recv(fd, frame.data(), frame.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      why = got == 0 ? "устройство закрыло соединение" : std::string("ошибка чтения: ") + std::strerror(errno);
      return false;
    }
    frame.resize(static_cast<size_t>(got));
    return true;
  }
}

TDeviceHandle TSocketTransport::Open(const std::string& objectName) {
  const std::string path = usblink::DeviceFolder() + "/" + objectName;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    SetError("Слишком длинный путь к устройству: " + path);
    return kInvalidDeviceHandle;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a device that stops reading must fail requests, not hang the caller in send
  // (and with it Stop, which waits for the reading thread); every wait goes through poll.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetError(std::string("Не удалось создать сокет: ") + std::strerror(errno));
    return kInvalidDeviceHandle;
  }
  // EAGAIN on this non-blocking socket is reported as a busy device, any other error as an absent
  // one.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    SetError("Устройство " + objectName + (errno == EAGAIN ? " занято" : " отсутствует"));
    ::close(fd);
    return kInvalidDeviceHandle;
  }
  std::string frame, why;
  uint32_t status = usblink::stFailed;
  // status stays stFailed unless the hello decodes, so only a decoded stBusy is reported as busy.
  if (!Receive(fd, GetTickCount() + kHelloTimeoutMs, frame, why) || !usblink::DecodeHello(frame, status) ||
      status != usblink::stOk) {
    SetError("Устройство " + objectName +
             (status == usblink::stBusy ? " занято" : " не открылось: " + (why.empty() ? "неверный ответ" : why)));
    ::close(fd);
    return kInvalidDeviceHandle;
  }
  auto link = std::make_shared<TLink>();
  link->Name = objectName;
  std::lock_guard guard(FLock);
  FLinks[fd] = std::move(link);
  return fd;
}

void TSocketTransport::Close(TDeviceHandle handle) {
  std::shared_ptr<TLink> link;
  {
    std::lock_guard guard(FLock);
    auto it = FLinks.find(handle);
    if (it == FLinks.end()) return;
    link = it->second;
    FLinks.erase(it);
  }
  std::lock_guard linkGuard(link->Lock);  // a request in progress finishes first
  // Set under the link lock before close, so a Control that found the link earlier sees it and
  // never sends on a reused descriptor number.
  link->Closed = true;
  ::close(handle);
}

std::shared_ptr<TSocketTransport::TLink> TSocketTransport::Find(TDeviceHandle handle) {
  std::lock_guard guard(FLock);
  auto it = FLinks.find(handle);
  return it == FLinks.end() ? nullptr : it->second;
}

bool TSocketTransport::Control(TDeviceHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                               void* output, uint32_t outputSize, uint32_t* returned) {
  if (returned) *returned = 0;
  const std::shared_ptr<TLink> link = Find(handle);
  if (!link) {
    SetError("Устройство не открыто");
    return false;
  }
  // Checked before the link lock, so an oversized request fails without waiting on another
  // request.
  if (inputSize > usblink::kMaxPayload || outputSize > usblink::kMaxPayload) {
    SetError("Слишком большой запрос " + CodeText(code));
    return false;
  }
  std::lock_guard guard(link->Lock);
  if (link->Closed) {  // closed by another thread after we found it
    SetError("Устройство не открыто");
    return false;
  }
  usblink::TRequest request;
  // Pre-increment: the first request on a link carries 1.
  request.Seq = ++link->Seq;
  request.Code = code;
  request.OutputSize = outputSize;
  if (inputSize) request.Input.assign(static_cast<const char*>(input), inputSize);
  const std::string sent = usblink::EncodeRequest(request);

  // Only a link's first protocol failure is logged; a device refusal (protocol false) is never
  // logged but still sets the thread's error.
  auto fail = [&](const std::string& why, bool protocol) {
    const std::string text = "Устройство " + link->Name + ", запрос " + CodeText(code) + ": " + why;
    if (protocol && !link->Reported) {
      link->Reported = true;
      LogW(text);
    }
    SetError(text);
    return false;
  };
  // MSG_NOSIGNAL turns a vanished peer into an error return instead of a signal; a partial send
  // also fails.
  if (::send(handle, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
    return fail(std::string("ошибка передачи: ") + std::strerror(errno), true);

  // One deadline for the whole exchange, so skipped late answers do not extend the wait.
  const uint32_t deadline = GetTickCount() + kAnswerTimeoutMs;
  for (;;) {
    std::string frame, why;
    if (!Receive(handle, deadline, frame, why)) return fail(why, true);
    usblink::TAnswer answer;
    if (!usblink::DecodeAnswer(frame, answer)) return fail("неверный ответ устройства", true);
    // Request 7 receiving an answer to 5 gives age 2 and is skipped; an answer to 8 gives -1 and
    // fails. The signed cast keeps this right across a sequence wrap.
    const int32_t age = static_cast<int32_t>(request.Seq - answer.Seq);
    if (age > 0) continue;  // the late answer to a request given up earlier
    // Output longer than the caller's buffer is refused before the memcpy.
    if (age != 0 || answer.Output.size() > outputSize) return fail("неверный ответ устройства", true);
    if (answer.Status != usblink::stOk) return fail("устройство отклонило запрос", false);
    if (!answer.Output.empty()) std::memcpy(output, answer.Output.data(), answer.Output.size());
    if (returned) *returned = static_cast<uint32_t>(answer.Output.size());
    SetError({});
    return true;
  }
}

bool Control(TDeviceHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
             uint32_t outputSize) {
  if (handle == kInvalidDeviceHandle) {
    SetError("Устройство не открыто");
    return false;
  }
  uint32_t returned = 0;  // the number of bytes returned is not checked
  return DeviceTransport().Control(handle, code, input, inputSize, output, outputSize, &returned);
}

bool QueryText(TDeviceHandle handle, uint32_t code, std::string& text) {
  // One zeroed buffer is both request and answer; strnlen cuts a text without a terminator at the
  // buffer size, and the CP1251 text is converted to UTF-8.
  char buffer[kEcgTextBufferBytes] = {};
  if (!Control(handle, code, buffer, sizeof buffer, buffer, sizeof buffer)) return false;
  text = Cp1251ToUtf8(std::string(buffer, strnlen(buffer, sizeof buffer)));
  return true;
}

}  // namespace

std::string DeviceObjectName(int number) {
  char buf[32];
  // Three-digit zero padding: 7 gives the suffix -007.
  std::snprintf(buf, sizeof buf, "telmora2-%03d", number);
  return buf;
}

IDeviceTransport& DeviceTransport() {
  static TSocketTransport transport;
  return transport;
}

bool BuildPresentDeviceList(std::vector<std::string>& list) {
  list.clear();
  std::string failures;
  // Probes every number from 0 to kMaxDeviceNumber inclusive; objects that do not open are skipped
  // silently, and only opened devices that give no password land in failures.
  for (int n = 0; n <= kMaxDeviceNumber; ++n) {
    TDeviceHandle handle = DeviceTransport().Open(DeviceObjectName(n));
    if (handle == kInvalidDeviceHandle) continue;
    std::string password;
    if (QueryPassword(handle, password)) {
      list.push_back(password);
    } else {
      if (!failures.empty()) failures += "; ";
      // Read before CloseDevice, which leaves the thread's error text alone.
      failures += LastDeviceError();
    }
    CloseDevice(handle);
  }
  if (!failures.empty()) {
    LogW("USB-электрокардиограф не сообщил пароль: " + failures);
    // The joined failures become the thread's error even when other devices answered, so a true
    // return can still leave an error text.
    SetError(failures);
  } else {
    SetError({});
  }
  return !list.empty();
}

bool OpenDevice(TDeviceHandle& handle, const std::string& password) {
  handle = kInvalidDeviceHandle;
  for (int n = 0; n <= kMaxDeviceNumber; ++n) {
    TDeviceHandle candidate = DeviceTransport().Open(DeviceObjectName(n));
    if (candidate == kInvalidDeviceHandle) continue;
    std::string text;
    // A device with another password is closed and the scan goes on; the first match stays open
    // and becomes the handle.
    if (QueryPassword(candidate, text) && text == password) {
      handle = candidate;
      SetError({});
      return true;
    }
    CloseDevice(candidate);
  }
  SetError("Нет USB-электрокардиографа с паролем [" + password + "]");
  return false;
}

void CloseDevice(TDeviceHandle& handle) {
  if (handle == kInvalidDeviceHandle) return;
  DeviceTransport().Close(handle);
  handle = kInvalidDeviceHandle;
}

// Modes other than dmStop, dmStart and dmTestSignal fail without contacting the device.
bool StartStopDevice(TDeviceHandle handle, int mode) {
  uint32_t code = 0;
  switch (mode) {
    case dmStop: code = IOCTL_ECG_STOP; break;
    case dmStart: code = IOCTL_ECG_START; break;
    case dmTestSignal: code = IOCTL_ECG_TEST_SIGNAL; break;
    default:
      SetError("Неизвестный режим устройства " + std::to_string(mode));
      return false;
  }
  return Control(handle, code, nullptr, 0, nullptr, 0);
}

bool Ecg_RestMode(TDeviceHandle handle) { return Control(handle, IOCTL_ECG_REST_MODE, nullptr, 0, nullptr, 0); }

bool QueryPassword(TDeviceHandle handle, std::string& text) { return QueryText(handle, IOCTL_ECG_PASSWORD, text); }

bool QueryManufactureInfo(TDeviceHandle handle, std::string& text) {
  return QueryText(handle, IOCTL_ECG_MANUFACTURE_INFO, text);
}

bool Read_EcgData(TDeviceHandle handle, int lead, int16_t* buffer, int sampleCount) {
  if (sampleCount != kEcgReadSamples || !buffer) {
    SetError("Неверный запрос данных");
    return false;
  }
  // The request header goes into the lead's own array, which the answer then fills.
  unsigned char bytes[kEcgReadBufferBytes];
  std::memcpy(bytes, buffer, sizeof bytes);
  // Three little-endian 32-bit words, lead, sample count and 1, replace the first 12 bytes; lead 2
  // gives bytes 02 00 00 00 at offset 0.
  const uint32_t header[3] = {static_cast<uint32_t>(lead), static_cast<uint32_t>(sampleCount), 1u};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>((header[i] >> (8 * b)) & 0xFFu);
  const bool ok = Control(handle, IOCTL_ECG_READ_DATA, bytes, sizeof bytes, bytes, sizeof bytes);
  // Decoded as little-endian 16-bit words whether or not Control succeeded; after a failure the
  // bytes still hold the request, header included, so callers go by the return value.
  for (int i = 0; i < kEcgReadSamples; ++i)
    buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return ok;
}

// A copy of the calling thread's last error text.
std::string LastDeviceError() { return tLastError; }

}  // namespace kv
