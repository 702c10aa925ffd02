#pragma once
// The user-space stand-in for the USB electrocardiograph's kernel driver, as seen from both ends:
// the transport of uIOCTL and whatever plays the device (kalvo-devsim).
//
// Each device object "telmora2-NNN" is a Unix-domain socket of type SOCK_SEQPACKET (one message
// per frame) in the device folder: the environment variable KALVO_USB_FOLDER, else the key
// "USB_DEVICE_FOLDER" of section "OPTIONS" of the configuration, else "$XDG_RUNTIME_DIR/kalvo-usb",
// else "/tmp/kalvo-usb".
//
// Frames, all integers 32-bit little-endian:
//   hello   (device -> host, once after connecting): "KVHL", status (0 open, 2 busy: the device
//           is already open elsewhere, the connection is closed)
//   request (host -> device): "KVRQ", sequence, code, output size, input size, input bytes
//   answer  (device -> host): "KVAN", sequence, status (0 success, 1 failure), output size,
//           output bytes (at most the requested output size)
// The host numbers its requests and skips answers to older ones (a request it gave up waiting for).
#include <cstdint>
#include <string>

namespace kv::usblink {

inline constexpr const char* kFolderVariable = "KALVO_USB_FOLDER";
inline constexpr const char* kFolderKey = "USB_DEVICE_FOLDER";

inline constexpr uint32_t kHelloMagic = 0x4C48564Bu;    // "KVHL"
inline constexpr uint32_t kRequestMagic = 0x5152564Bu;  // "KVRQ"
inline constexpr uint32_t kAnswerMagic = 0x4E41564Bu;   // "KVAN"

enum TStatus : uint32_t { stOk = 0, stFailed = 1, stBusy = 2 };

// Largest input or output of one request; the largest frame.
inline constexpr uint32_t kMaxPayload = 4096;
inline constexpr uint32_t kMaxFrame = kMaxPayload + 20;

struct TRequest {
  uint32_t Seq = 0;
  uint32_t Code = 0;
  uint32_t OutputSize = 0;
  std::string Input;
};

struct TAnswer {
  uint32_t Seq = 0;
  uint32_t Status = stFailed;
  std::string Output;
};

std::string EncodeHello(uint32_t status);
std::string EncodeRequest(const TRequest& request);
std::string EncodeAnswer(const TAnswer& answer);
// False when the bytes are not a well-formed frame of that kind.
bool DecodeHello(const std::string& frame, uint32_t& status);
bool DecodeRequest(const std::string& frame, TRequest& request);
bool DecodeAnswer(const std::string& frame, TAnswer& answer);

// The device folder as described above.
std::string DeviceFolder();
// Folder + "/" + DeviceObjectName(number).
std::string EndpointPath(const std::string& folder, int number);

void PutU32(std::string& out, uint32_t value);
uint32_t GetU32(const char* bytes);

}  // namespace kv::usblink
