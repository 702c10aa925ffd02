/*
 * Creates the ergometer control that matches the configured device type, and probes serial ports
 * one at a time for an answering ergometer. Both read gKVConfig when it exists, and otherwise fall
 * back to kDefaultType and kDefaultPort. FindBicControl only reports its result, while
 * SearchBicControl also stores the port and type in the configuration.
 */
#include "uBicControlFactory.h"

#include "kv_config.h"
#include "uBicControl.h"
#include "uBicControl_old.h"
#include "uBicControl_virt.h"

namespace kv {
namespace {

// The configuration's own defaults, for a process that has no configuration.
constexpr int kDefaultType = TBicControlFactory::kTypeVersion2;
constexpr const char* kDefaultPort = "COM1";

// With no configuration, the type is kTypeVersion2.
int ConfiguredType() { return gKVConfig ? gKVConfig->GetBicDeviceType() : kDefaultType; }

}  // namespace

std::unique_ptr<TBaseBicControl> TBicControlFactory::CreateBicControl() {
  const int type = ConfiguredType();
  const std::string port = gKVConfig ? gKVConfig->GetBicPortName() : std::string(kDefaultPort);
  switch (type) {
    case kTypeVersion1: return std::make_unique<TBicControl_old>(port);
    case kTypeVersion2: return std::make_unique<TBicControl>(port);
    case kTypeVirtual: return std::make_unique<TBicControl_virt>(port);
    default: throw EAssertionFailed("ERROR! Bicycle type do not supported yet!", "src/device/uBicControlFactory", 26);
  }
}

bool TBicControlFactory::SearchBicControl(std::string& message, std::string& portName) {
  const TFound found = FindBicControl(ConfiguredType());
  if (!found.found) return false;
  if (gKVConfig) {
    // The configuration is written only when it exists; message and portName are set on every
    // find.
    gKVConfig->SetBicPortName(found.portName);
    gKVConfig->SetBicDeviceType(found.deviceType);
  }
  message = found.message;
  portName = found.portName;
  return true;
}

TBicControlFactory::TFound TBicControlFactory::FindBicControl(int configuredType, const std::atomic<bool>* cancel,
                                                              const TSearchProgress& progress) {
  const bool version2 = configuredType == kTypeVersion2;
  TFound result;
  for (int i = 0; i < kSearchPorts; ++i) {
    // The flag is checked before each port, so a cancel leaves found false even if a later port
    // would have answered.
    if (cancel != nullptr && cancel->load()) break;
    const std::string name = "COM" + std::to_string(i);
    if (progress) progress(name);
    std::unique_ptr<TBaseBicControl> control;
    if (version2) {
      // Constructing the control opens the port and makes first contact; leaving the loop body
      // destroys it, which closes the port again.
      control = std::make_unique<TBicControl>(name);
    } else {
      control = std::make_unique<TBicControl_old>(name);
    }
    if (!control->GetIsConnected()) continue;
    result.found = true;
    // Any configured type other than version 2 is probed with version 1, so a configured virtual
    // type 2 is stored as 0 when a device is found.
    result.deviceType = version2 ? kTypeVersion2 : kTypeVersion1;
    result.message = version2 ? "Обнаружен велоэргометр версии 2.0" : "Обнаружен велоэргометр версии 1.0";
    result.portName = name;
    break;
  }
  return result;
}

}  // namespace kv
