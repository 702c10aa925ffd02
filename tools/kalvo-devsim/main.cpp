// kalvo-devsim: plays the workstation's devices over real operating-system channels so the
// workstation (or its tests) can be run without the hardware.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devsim_bic.h"
#include "devsim_options.h"
#include "devsim_serial.h"
#include "devsim_usb.h"

namespace devsim {
namespace {

// Set only by OnStopSignal and read through StopRequested; volatile sig_atomic_t is the type a
// signal handler may write and the main flow then reliably sees.
volatile std::sig_atomic_t gStop = 0;

// Only raises the flag; the device runners poll StopRequested and end their own loops, so the
// handler does no other work.
void OnStopSignal(int) { gStop = 1; }

// Parse prints this first and then appends the usb and bicycle help texts, so those device
// sections follow it.
const char* kHelp =
    "Usage: kalvo-devsim DEVICE [OPTIONS]\n"
    "Plays a device of the Kalvo workstation until SIGTERM or SIGINT.\n"
    "\n"
    "Devices:\n"
    "  serial    the serial electrocardiograph on a pseudo-terminal; prints \"serial PATH\" with the\n"
    "            terminal's path. It answers CC C0 start, CC C1 test signal, CC 80 stop, CC C2 reset,\n"
    "            CC 40 password and CC A0 manufacture information, and streams 500 frames a second\n"
    "            (AA BB CC, counter, I, III, V1..V6 as signed 16-bit little-endian values, negated\n"
    "            against the recording so the workstation shows the recording as it stands).\n"
    "  usb       the USB electrocardiographs (see below).\n"
    "  bic1, bic2  the bicycle ergometers of protocol versions 1 and 2 (see below).\n"
    "\n"
    "Signal:\n"
    "  --csv FILE             play a recording (12 ';'-separated integer columns), looped;\n"
    "                         an ECG loops at whole beats, from the isoline after its first\n"
    "                         beat to the same point after a later one\n"
    "  --synthetic            play the built-in synthetic 12-lead ECG (the default)\n"
    "                         The test signal (CC C1) is always the synthetic ECG.\n"
    "\n"
    "Serial device:\n"
    "  --link PATH            also make PATH a symbolic link to the terminal (removed at exit)\n"
    "  --password TEXT        the password the device reports (default: the workstation's default)\n"
    "  --wrong-password       report another password, so the presence test fails\n"
    "  --manufacture TEXT     the manufacture information the device reports\n"
    "  --auto-start           stream at once, without waiting for a start command\n"
    "  --noise N              send N noise bytes after every frame (never 0xAA)\n"
    "  --cut-frame-every N    send every N-th frame without its first 10 bytes (header lost)\n"
    "  --stall MS             after --stall-after frames, stay silent for MS milliseconds once\n"
    "  --stall-after N        frames sent after a start before the stall (default 1000)\n"
    "  --frames N             send only N frames after each start command, then stay silent\n"
    "\n"
    "  --help                 this text\n";

// Checks that a value follows the flag at i: with argc 3, "--noise" at i 2 fails because 3 < 3 is
// false, and the flag's name is reported.
bool NeedValue(int argc, char** argv, int i) {
  if (i + 1 < argc) return true;
  std::fprintf(stderr, "kalvo-devsim: %s needs a value\n", argv[i]);
  return false;
}

// Accepts only a whole decimal number from 0 to 100000000: "12x" stops at 'x', "-1" is negative
// and "" leaves end at text, so all three fail and out keeps its value.
bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 100000000) return false;
  out = static_cast<int>(v);
  return true;
}

// 0: parsed; 1: an error (reported); 2: help shown.
int Parse(int argc, char** argv, DevsimOptions& o) {
  // A flag that takes a value only picks a text or int target here; the shared block below then
  // consumes the next argument for it.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    int* intTarget = nullptr;
    std::string* textTarget = nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::fputs(UsbHelpText(), stdout);
      std::fputs(BicHelpText(), stdout);
      return 2;
    } else if (a == "--synthetic") {
      // Clearing the file selects the synthetic signal, so whichever of --csv and --synthetic
      // comes last wins.
      o.csvFile.clear();
    } else if (a == "--wrong-password") {
      o.wrongPassword = true;
    } else if (a == "--auto-start") {
      o.autoStart = true;
    } else if (a == "--csv") {
      textTarget = &o.csvFile;
    } else if (a == "--link") {
      textTarget = &o.link;
    } else if (a == "--password") {
      textTarget = &o.password;
    } else if (a == "--manufacture") {
      textTarget = &o.manufactureInfo;
    } else if (a == "--noise") {
      intTarget = &o.noiseBytes;
    } else if (a == "--cut-frame-every") {
      intTarget = &o.cutFrameEvery;
    } else if (a == "--stall") {
      intTarget = &o.stallMs;
    } else if (a == "--stall-after") {
      intTarget = &o.stallAfterFrames;
    } else if (a == "--frames") {
      intTarget = &o.frameLimit;
    } else if (o.device.empty() && !a.empty() && a[0] != '-') {
      o.device = a;
    } else {
      o.rest.push_back(a);  // the device's own options
    }
    // The value is taken by advancing i, so it is never read as a flag itself: "--password --help"
    // sets the password to "--help".
    if (textTarget || intTarget) {
      if (!NeedValue(argc, argv, i)) return 1;
      ++i;
      if (textTarget) *textTarget = argv[i];
      if (intTarget && !ParseInt(argv[i], *intTarget)) {
        std::fprintf(stderr, "kalvo-devsim: %s needs a non-negative number, not \"%s\"\n", a.c_str(), argv[i]);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

// Outside the anonymous namespace so the device runners in other files can poll it.
bool StopRequested() { return gStop != 0; }

}  // namespace devsim

int main(int argc, char** argv) {
  using namespace devsim;
  DevsimOptions options;
  const int parsed = Parse(argc, argv, options);
  // Shown help exits with 0; a reported parse error exits with 2, the bad-command-line code.
  if (parsed != 0) return parsed == 2 ? 0 : 2;

  // sa_flags stays zero, so SA_RESTART is not set and a blocking call interrupted by SIGTERM or
  // SIGINT returns with EINTR instead of resuming.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A write to a peer that has closed its end then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  if (options.device == "serial") {
    // Only the serial device refuses leftover options; usb and bic receive options.rest and parse
    // it themselves.
    if (!options.rest.empty()) {
      std::fprintf(stderr, "kalvo-devsim: unknown option %s (see --help)\n", options.rest.front().c_str());
      return 2;
    }
    return RunSerialDevice(options);
  }
  if (options.device == "usb") return RunUsbDevices(options);
  if (options.device == "bic1") return RunBicDevice(options, 1);
  if (options.device == "bic2") return RunBicDevice(options, 2);
  // Reached with no device named or with an unknown one.
  std::fprintf(stderr, "kalvo-devsim: name a device: serial, usb, bic1 or bic2 (see --help)\n");
  return 2;
}
