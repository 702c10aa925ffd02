#pragma once
// Serial electrocardiograph side of the simulator ("kalvo-devsim serial ...").
#include "devsim_options.h"

namespace devsim {

// Plays the device on a pseudo-terminal until StopRequested(); returns the process exit code.
int RunSerialDevice(const DevsimOptions& options);

}  // namespace devsim
