#pragma once
// Creates the ergometer control the configuration asks for, and searches the serial ports for an
// ergometer.
//
// "BIC_DEVICE_TYPE": 0 TBicControl_old (protocol version 1), 1 TBicControl (protocol version 2),
// 2 TBicControl_virt (no device); "BIC_PORT_NAME": the port.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "uBaseBicControl.h"

namespace kv {

class TBicControlFactory {
 public:
  static constexpr int kTypeVersion1 = 0;
  static constexpr int kTypeVersion2 = 1;
  static constexpr int kTypeVirtual = 2;
  static constexpr int kSearchPorts = 99;  // "COM0" .. "COM98"

  // A new control of the configured type on the configured port (the caller owns it). Any other
  // type is an assertion failure "ERROR! Bicycle type do not supported yet!".
  static std::unique_ptr<TBaseBicControl> CreateBicControl();

  // Tries "COM0" .. "COM98" in order with the protocol of the configured type (version 2 for
  // type 1, version 1 otherwise). At the first port that answers: writes "BIC_PORT_NAME" and
  // "BIC_DEVICE_TYPE" (1 or 0), sets the message ("Обнаружен велоэргометр версии 2.0" or "... 1.0")
  // and the port name, and returns true. Nothing found: false, message and portName unchanged.
  // An exception while trying a port ends the search and passes on.
  static bool SearchBicControl(std::string& message, std::string& portName);

  // What a search found, without writing it anywhere.
  struct TFound {
    bool found = false;
    std::string message;  // "Обнаружен велоэргометр версии 2.0" / "... 1.0"
    std::string portName;
    int deviceType = kTypeVersion2;  // the value for "BIC_DEVICE_TYPE"
  };
  using TSearchProgress = std::function<void(const std::string& port)>;
  // The search for the given configured type. A set cancel flag ends it before the next port
  // (reported as not found); progress receives the port about to be tried.
  static TFound FindBicControl(int configuredType, const std::atomic<bool>* cancel = nullptr,
                               const TSearchProgress& progress = {});
};

}  // namespace kv
