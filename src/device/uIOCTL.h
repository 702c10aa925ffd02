#pragma once
// Device-control requests of the USB electrocardiograph "ТЛ-2 ТЕЛМОРА".
//
// Every connected device is a device object "telmora2-NNN" (NNN = 000..999) that answers seven
// device-control requests (codes: device type 0x22, any access, buffered, function 0x800 + n):
//   0x222000 start acquisition         no input, no output
//   0x222004 start the test signal     no input, no output
//   0x222008 stop                      no input, no output
//   0x22200C rest mode                 no input, no output
//   0x222014 read one lead             40 bytes in and out: lead index, 20, 1 (int32 LE) ->
//                                       20 signed 16-bit LE samples, oldest first
//   0x222020 password                  128 zero bytes -> 128 bytes of text (CP1251, zero-ended)
//   0x222024 manufacture information   128 zero bytes -> 128 bytes of text (CP1251, zero-ended)
// A device is identified by its password, not by its number.
//
// How the device objects are reached is the business of a transport (IDeviceTransport) chosen
// inside this unit; callers see only handles and the routines below. The transport in use is a
// user-space stand-in for the kernel driver (see uIOCTLLink.h); a kernel driver transport may
// replace it without changes above this unit.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// An open device; kInvalidDeviceHandle when none.
using TDeviceHandle = int;
inline constexpr TDeviceHandle kInvalidDeviceHandle = -1;

// CTL_CODE(deviceType, function, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr uint32_t EcgCtlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }

inline constexpr uint32_t IOCTL_ECG_START = EcgCtlCode(0x800);             // 0x222000
inline constexpr uint32_t IOCTL_ECG_TEST_SIGNAL = EcgCtlCode(0x801);       // 0x222004
inline constexpr uint32_t IOCTL_ECG_STOP = EcgCtlCode(0x802);              // 0x222008
inline constexpr uint32_t IOCTL_ECG_REST_MODE = EcgCtlCode(0x803);         // 0x22200C
inline constexpr uint32_t IOCTL_ECG_READ_DATA = EcgCtlCode(0x805);         // 0x222014
inline constexpr uint32_t IOCTL_ECG_PASSWORD = EcgCtlCode(0x808);          // 0x222020
inline constexpr uint32_t IOCTL_ECG_MANUFACTURE_INFO = EcgCtlCode(0x809);  // 0x222024

inline constexpr int kMaxDeviceNumber = 999;
inline constexpr int kEcgReadSamples = 20;
inline constexpr int kEcgReadBufferBytes = 40;
inline constexpr int kEcgTextBufferBytes = 128;

// Modes of StartStopDevice.
enum TDeviceMode : int { dmStop = 0, dmStart = 1, dmTestSignal = 2 };

// "telmora2-" followed by the number in three digits.
std::string DeviceObjectName(int number);

// Reaches the device objects. Implementations are thread-safe: one handle may be used by the
// reading thread and the controlling thread at once (requests on a handle are serialised).
class IDeviceTransport {
 public:
  virtual ~IDeviceTransport() = default;
  // Opens the device object exclusively; kInvalidDeviceHandle when it is missing or busy.
  virtual TDeviceHandle Open(const std::string& objectName) = 0;
  virtual void Close(TDeviceHandle handle) = 0;
  // One device-control request. input/output may be the same buffer. True when the device
  // reported success; *returned gets the number of output bytes filled.
  virtual bool Control(TDeviceHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t* returned) = 0;
};

// The transport used by the routines below (the user-space stand-in unless replaced).
IDeviceTransport& DeviceTransport();

// Passwords (UTF-8) of the devices that open, in device-number order. A device that opens but
// does not answer its password is left out (and its failure logged). True when the list is not empty.
bool BuildPresentDeviceList(std::vector<std::string>& list);
// Opens the first device (by number) whose password equals the given one exactly. True with the
// open handle; otherwise the handle is kInvalidDeviceHandle.
bool OpenDevice(TDeviceHandle& handle, const std::string& password);
// Closes the handle (if valid) and invalidates it.
void CloseDevice(TDeviceHandle& handle);
// Mode dmStop, dmStart or dmTestSignal; any other mode fails without a request.
bool StartStopDevice(TDeviceHandle handle, int mode);
bool Ecg_RestMode(TDeviceHandle handle);
// The text (UTF-8) is set only on success.
bool QueryPassword(TDeviceHandle handle, std::string& text);
bool QueryManufactureInfo(TDeviceHandle handle, std::string& text);
// Fills the request header into buffer (kEcgReadBufferBytes bytes, the lead's 20 samples) and
// reads the next samples of the lead into it. sampleCount must be kEcgReadSamples.
bool Read_EcgData(TDeviceHandle handle, int lead, int16_t* buffer, int sampleCount = kEcgReadSamples);

// Why the last failed routine of the calling thread failed (empty when it succeeded).
std::string LastDeviceError();

}  // namespace kv
