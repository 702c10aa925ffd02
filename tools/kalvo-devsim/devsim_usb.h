#pragma once
// USB electrocardiograph side of the simulator ("kalvo-devsim usb ...").
// OWNED BY THE USB ENGINEER: main.cpp only calls these two functions; the serial side never edits
// this file or its .cpp. Options the common parser does not know arrive in options.rest (parse
// them here); the signal can come from devsim_signal.h (TSignalSource) like the serial device.
#include "devsim_options.h"

namespace devsim {

// Runs the simulated USB devices until StopRequested(); returns the process exit code.
int RunUsbDevices(const DevsimOptions& options);
// Lines of --help describing the usb options (each ends with '\n').
const char* UsbHelpText();

}  // namespace devsim
