#pragma once
// Creates the configured electrocardiograph source and searches for a connected one.
//
// Kinds ("ECG_SOURCE", trimmed and upper-cased) and the classes created:
//   "SERIAL"                  TSerialEcgSource               (uSerialEcgSource.h)
//   "SERIAL_DEVICE_EMULATION" TSerialEcgDeviceEmulatedSource (uSerialEcgSource.h)
//   "USB"                     TUSBEcgSource                  (uUSBEcgSource.h)
//   "USB_EMULATION"           TUSBEcgEmulatedSource          (uUSBEcgSource.h)
//   "FILE"                    TFileEcgSource                 (uFileEcgSource.h)
//   anything else, also empty TSerialEcgSource
// The USB classes (TUSBEcgSourceBase, TUSBEcgSource, TUSBEcgEmulatedSource) are declared in
// uUSBEcgSource.h, each default-constructible and deriving from TEcgSource.
// A created source is not connected; the caller connects it to "ECG_PORT_NAME" and owns it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "uEcgSource.h"

namespace kv {

// Kind names as stored in "ECG_SOURCE".
inline constexpr const char* kEcgKindSerial = "SERIAL";
inline constexpr const char* kEcgKindSerialEmulation = "SERIAL_DEVICE_EMULATION";
inline constexpr const char* kEcgKindUsb = "USB";
inline constexpr const char* kEcgKindUsbEmulation = "USB_EMULATION";
inline constexpr const char* kEcgKindFile = "FILE";

// Outcome of the electrocardiograph search, as the settings window shows it.
struct TEcgSearchResult {
  bool found = false;
  std::string kind;       // the kind and port of the device found (empty when none)
  std::string port;
  std::string nameLine;   // "Обнаружен электрокардиограф, модель [..], на порту [..]" or "Электрокардиограф не обнаружен"
  std::string stateLine;  // the test verdict line
};

class TEcgSourceFactory {
 public:
  // The kind configured in "ECG_SOURCE".
  static std::unique_ptr<TEcgSource> CreateEcgSource();
  static std::unique_ptr<TEcgSource> CreateEcgSource(const std::string& kind);

  // The search run by the settings window: the configured source at "ECG_PORT_NAME" first, then
  // the first answering serial port, then the first USB device. Writes "ECG_PORT_NAME" and
  // "ECG_SOURCE" only when it falls back to a serial or USB device it found. Never throws: a
  // failure is logged and reported as not found.
  static TEcgSearchResult SearchEcgDevice();

  // The same search for the given kind and port, writing nothing: the result names the kind and
  // port found. A set cancel flag ends the search before the next port (reported as not found);
  // progress receives the port about to be tried.
  using TSearchProgress = std::function<void(const std::string& port)>;
  static TEcgSearchResult FindEcgDevice(const std::string& kind, const std::string& port,
                                        const std::atomic<bool>* cancel = nullptr,
                                        const TSearchProgress& progress = {});
};

}  // namespace kv
