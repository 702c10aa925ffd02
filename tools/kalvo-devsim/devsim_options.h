#pragma once
// Options shared by every device the simulator plays, and the process-wide stop request.
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

struct DevsimOptions {
  std::string device;             // first word of the command line: "serial", "usb", "bic1" or "bic2"
  std::string csvFile;            // --csv: recording to play (looped); empty = built-in synthetic ECG
  std::string link;               // --link: symlink (serial) to create for the device path
  std::string password;           // --password: the password the device reports
  std::string manufactureInfo;    // --manufacture: manufacture information text
  int noiseBytes = 0;             // --noise N: N noise bytes after every frame sent
  int cutFrameEvery = 0;          // --cut-frame-every N: every N-th frame is sent cut short
  int stallMs = 0;                // --stall MS: stop sending after --stall-after frames, for MS ms
  int stallAfterFrames = 1000;    // --stall-after N
  int frameLimit = 0;             // --frames N: send only N frames after each start command
  bool wrongPassword = false;     // --wrong-password: answer the password request wrongly
  bool autoStart = false;         // --auto-start: stream without waiting for a start command
  std::vector<std::string> rest;  // arguments the common parser did not consume (device-specific)
};

// True once SIGTERM or SIGINT arrived; every device loop ends soon after.
bool StopRequested();

}  // namespace devsim
