#pragma once
// Bicycle ergometer side of the simulator ("kalvo-devsim bic1 ..." and "kalvo-devsim bic2 ...").
#include "devsim_options.h"

namespace devsim {

// Plays the ergometer of protocol version 1 or 2 on a pseudo-terminal until StopRequested();
// the ergometer's own options arrive in options.rest. Returns the process exit code.
int RunBicDevice(const DevsimOptions& options, int version);
// Lines of --help describing the ergometers (each ends with '\n').
const char* BicHelpText();

}  // namespace devsim
