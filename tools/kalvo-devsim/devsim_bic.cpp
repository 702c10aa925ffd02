// Simulated bicycle ergometers with a rider on a pseudo-terminal.
//
// Version 2 answers the query BB 0B 00 with its state record (AA 0B 0E + 14 bytes) and takes the
// state records the host writes (answering AA 0C 00). Version 1 streams 11-byte frames at the pace
// of a 9600-baud line and follows the host's power steps (0xFC up, 0xFE down, 5 W each).
//
// A control FIFO takes commands while the device runs, and a status file shows what the host set;
// the formats are in BicHelpText below.
#include "devsim_bic.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "uBicControl.h"

namespace devsim {
namespace {

using TClock = std::chrono::steady_clock;
// One byte on a 9600-baud line with 8N1 framing (10 bits).
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 9600);
// Silence after a version-1 frame, so the host's steps reach the device before the next frame.
constexpr int kFrameGapBytes = 2;
// The state record follows the noise bytes after this pause.
constexpr auto kNoisePause = std::chrono::milliseconds(30);
// A frame the host left unfinished is given up after this.
constexpr auto kPartialTimeout = std::chrono::milliseconds(200);
// Begins every version-1 frame; a noise or garbage byte never has all three of its bits set, so
// none can be taken for a frame start.
constexpr uint8_t kStartByte = 0x0E;
// Range of the load in watts; the help text, --power, the "power" command and the host's steps all
// keep it. Both ends are multiples of 5, so rounding down a value in range never leaves it.
constexpr int kMinPower = 25, kMaxPower = 400;

// Returned by BicHelpText(); it describes the options and commands that ParseOptions and Command
// accept.
const char* kBicHelp =
    "\n"
    "Bicycle ergometers (9600 8N1 on a pseudo-terminal; prints \"bic1 PATH\" or \"bic2 PATH\"):\n"
    "  bic2      protocol version 2: answers the query BB 0B 00 with its state record\n"
    "            (AA 0B 0E + 14 bytes), takes the records the host writes, confirms them with\n"
    "            AA 0C 00 and prints what the host set on stderr.\n"
    "  bic1      protocol version 1: streams 11-byte frames (start byte 0x0E, load / 5 W, speed\n"
    "            units and tens, speed hundreds, in BCD) and follows the host's steps\n"
    "            (0xFC +5 W, 0xFE -5 W); prints the load on stderr when the host changes it.\n"
    "  --speed RPM            the rider's pedal speed, 0..255 (default 60)\n"
    "  --power W              the load at start, 25..400 (default 25)\n"
    "  --link PATH            also make PATH a symbolic link to the terminal (removed at exit)\n"
    "  --noise N              bic2: N noise bytes (never 0xAA) before every state record, the record\n"
    "                         30 ms later; bic1: N noise bytes (never a frame start) after every frame\n"
    "  --no-answer            the device stays silent\n"
    "  --garbage              the device sends only garbage: bic2 answers with random bytes and a\n"
    "                         record cut short, bic1 streams random bytes that never start a frame\n"
    "  --drop-after MS        hang the line up MS milliseconds after the start\n"
    "  --status FILE          rewritten whenever something changes, one key=value a line: version,\n"
    "                         power, speed, queries, records (written by the host), flags, chss\n"
    "                         (a,b,c), step (duration/elapsed), reserved (ok: the host echoed the\n"
    "                         reserved bytes), steps_up, steps_down, silent, garbage, dropped\n"
    "  --control FIFO         a named pipe created for commands, one a line: \"speed N\", \"power W\",\n"
    "                         \"silent on|off\", \"garbage on|off\", \"noise N\", \"drop\" (hang up now)\n"
    "                         e.g.  echo 'speed 80' > FIFO\n";

// Settings for one device run. noise and link come from the common options, the rest from the
// ergometer's own arguments.
struct TBicOptions {
  int version = 2;
  int speed = 60;
  int power = kMinPower;
  int noise = 0;
  bool silent = false;
  bool garbage = false;
  int dropAfterMs = 0;
  std::string status, control, link;
};

// Accepts only a whole decimal number within low..high: "60x", "" and "-" fail, and so does an
// out-of-range value that strtol clamps. out is left unchanged on failure.
bool ParseNumber(const std::string& text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// Rejects any electrocardiograph option first. --no-answer and --garbage are bare flags; every
// other known option takes the next argument as its value.
bool ParseOptions(const DevsimOptions& common, TBicOptions& o) {
  if (!common.csvFile.empty() || !common.password.empty() || common.wrongPassword || !common.manufactureInfo.empty() ||
      common.autoStart || common.cutFrameEvery || common.stallMs || common.frameLimit) {
    std::fprintf(stderr, "kalvo-devsim: the ergometers take none of the electrocardiograph's options\n");
    return false;
  }
  o.noise = common.noiseBytes;
  o.link = common.link;
  const auto& a = common.rest;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& opt = a[i];
    if (opt == "--no-answer") {
      o.silent = true;
      continue;
    }
    if (opt == "--garbage") {
      o.garbage = true;
      continue;
    }
    if (opt != "--speed" && opt != "--power" && opt != "--drop-after" && opt != "--status" && opt != "--control") {
      std::fprintf(stderr, "kalvo-devsim: unknown option %s (see --help)\n", opt.c_str());
      return false;
    }
    if (i + 1 >= a.size()) {
      std::fprintf(stderr, "kalvo-devsim: %s needs a value\n", opt.c_str());
      return false;
    }
    // Consumes the value, so the loop resumes after it.
    const std::string& v = a[++i];
    bool ok = true;
    if (opt == "--speed") ok = ParseNumber(v, 0, 255, o.speed);
    if (opt == "--power") ok = ParseNumber(v, kMinPower, kMaxPower, o.power);
    if (opt == "--drop-after") ok = ParseNumber(v, 1, 100000000, o.dropAfterMs);
    if (opt == "--status") o.status = v;
    if (opt == "--control") o.control = v;
    if (!ok) {
      std::fprintf(stderr, "kalvo-devsim: bad value \"%s\" for %s\n", v.c_str(), opt.c_str());
      return false;
    }
  }
  return true;
}

// Packs the last two decimal digits of v into one byte, tens in the high nibble, so 45 becomes
// 0x45 and 123 becomes 0x23.
uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }

// One simulated ergometer. Run polls the terminal master and the control FIFO. Host bytes go
// through ReadHost, which handles version-1 steps or parses version-2 frames. Answers are queued
// or composed, and Pump sends them when due. Every change ends in WriteStatus.
class TBicDevice {
 public:
  // The load is rounded down to a multiple of 5 (27 W becomes 25 W) because version-1 frames carry
  // it in 5 W units.
  TBicDevice(const TBicOptions& o, int master, int slave)
      : FOpt(o), FMaster(master), FSlave(slave), FSpeed(o.speed), FPower(o.power / 5 * 5), FNoise(o.noise),
        FSilent(o.silent), FGarbage(o.garbage) {
    // Reserved bytes of every record the device sends; OnRecord checks that the host writes the
    // same values back.
    FRec.Reserved0 = 0x5A;
    FRec.Reserved1 = 0xA5;
    FRec.Reserved3 = 0x3C;
    FRec.Flags = kv::TBicStateRecord::kFlagKeyboardEnabled | kv::TBicStateRecord::kFlagOwnMode;
    // Both clocks start now: FStart times --drop-after, and FNextByte lets the first version-1
    // frame go out at once.
    FStart = FNextByte = TClock::now();
  }
  // Drop sets the terminal descriptors to -1, so only those still open are closed here; the FIFO
  // is removed from the file system.
  ~TBicDevice() {
    if (FMaster >= 0) close(FMaster);
    if (FSlave >= 0) close(FSlave);
    if (FFifo >= 0) close(FFifo);
    if (FFifoKeep >= 0) close(FFifoKeep);
    if (!FOpt.control.empty()) unlink(FOpt.control.c_str());
  }

  // The status file and the control pipe, before the device announces itself.
  bool Prepare() {
    // The status file exists before the device announces itself, even without a control pipe.
    WriteStatus();
    if (FOpt.control.empty()) return true;
    // Removes a FIFO left by an earlier run, since mkfifo fails on an existing name.
    unlink(FOpt.control.c_str());
    if (mkfifo(FOpt.control.c_str(), 0600) != 0) {
      std::fprintf(stderr, "kalvo-devsim: cannot create %s: %s\n", FOpt.control.c_str(), std::strerror(errno));
      return false;
    }
    // A non-blocking read end opens even before any writer exists.
    FFifo = open(FOpt.control.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Our own writer keeps the pipe from reading as ended between two commands.
    FFifoKeep = open(FOpt.control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Success depends only on the read end; the keeping writer is optional.
    return FFifo >= 0;
  }

  // Loops until StopRequested(). After a Drop only the FIFO is polled and Pump is skipped, but the
  // loop keeps running and still takes commands.
  void Run() {
    while (!StopRequested()) {
      pollfd p[2];
      nfds_t n = 0;
      if (FMaster >= 0) p[n++] = {FMaster, POLLIN, 0};
      if (FFifo >= 0) p[n++] = {FFifo, POLLIN, 0};
      // The wait is capped at 50 ms, so the drop timer and control commands are checked at least
      // that often even when nothing is due.
      const auto wait = std::clamp(NextWake() - TClock::now(), TClock::duration::zero(),
                                   TClock::duration(std::chrono::milliseconds(50)));
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      // The wait never exceeds 50 ms, so the nanoseconds fit a timespec with zero seconds.
      timespec ts{0, static_cast<long>(ns)};
      if (ppoll(p, n, &ts, nullptr) > 0) {
        for (nfds_t i = 0; i < n; ++i) {
          if (!(p[i].revents & POLLIN)) continue;
          if (p[i].fd == FMaster) ReadHost();
          else if (p[i].fd == FFifo) ReadControl();
        }
      }
      // The drop fires once, because Drop sets FMaster to -1.
      if (FOpt.dropAfterMs > 0 && FMaster >= 0 && TClock::now() - FStart >= std::chrono::milliseconds(FOpt.dropAfterMs)) {
        Drop();
      }
      // Runs after the reads, so an answer queued for "now" leaves in the same pass.
      if (FMaster >= 0) Pump();
    }
  }

 private:
  // ---- the host's bytes ----

  void ReadHost() {
    // In version 1 the host sends only single step bytes, and any other byte is ignored. In
    // version 2 bytes are buffered until whole frames can be parsed.
    uint8_t buf[512];
    const ssize_t n = read(FMaster, buf, sizeof buf);
    if (n <= 0) return;
    if (FOpt.version == 1) {
      const int before = FPower;
      for (ssize_t i = 0; i < n; ++i) TakeStep(buf[i]);
      if (FPower != before) std::fprintf(stderr, "kalvo-devsim: host set the load to %d W\n", FPower);
      WriteStatus();
      return;
    }
    FIn.insert(FIn.end(), buf, buf + n);
    // Pump uses this time to give up a frame that stays unfinished.
    FLastInput = TClock::now();
    ParseHostFrames();
  }

  // Every step the host sends is counted; only a working device follows it.
  void TakeStep(uint8_t b) {
    // Steps are counted even by a silent or garbage device. The load is clamped, so a step up at
    // 400 W stays at 400 W.
    if (b != 0xFC && b != 0xFE) return;
    ++(b == 0xFC ? FStepsUp : FStepsDown);
    if (!FSilent && !FGarbage) FPower = std::clamp(FPower + (b == 0xFC ? 5 : -5), kMinPower, kMaxPower);
  }

  // Drops bytes until a marker and returns when a frame is incomplete, keeping the bytes for the
  // next read. A header it does not recognise loses only its first byte, so a real frame inside it
  // is still found.
  void ParseHostFrames() {
    using namespace kv::bicv2;
    while (!FIn.empty()) {
      if (FIn[0] != kMarkerQuery && FIn[0] != kMarkerFrame) {
        FIn.pop_front();
        continue;
      }
      if (FIn.size() < kHeaderSize) return;
      // A query is the query marker, the state command and a zero length.
      if (FIn[0] == kMarkerQuery && FIn[1] == kCmdState && FIn[2] == 0) {
        FIn.erase(FIn.begin(), FIn.begin() + kHeaderSize);
        OnQuery();
      } else if (FIn[0] == kMarkerFrame && FIn[1] == kCmdState && FIn[2] == kv::TBicStateRecord::kSize) {
        if (FIn.size() < static_cast<size_t>(kRecordFrameSize)) return;
        uint8_t payload[kv::TBicStateRecord::kSize];
        std::copy(FIn.begin() + kHeaderSize, FIn.begin() + kRecordFrameSize, payload);
        FIn.erase(FIn.begin(), FIn.begin() + kRecordFrameSize);
        OnRecord(kv::TBicStateRecord::Unpack(payload));
      } else {
        FIn.pop_front();
      }
    }
  }

  // Every query is counted, even when the device stays silent.
  void OnQuery() {
    ++FQueries;
    WriteStatus();
    if (FSilent) return;
    if (FGarbage) {
      SendGarbageAnswer();
      return;
    }
    auto when = TClock::now();
    // The noise leaves out the frame marker, so the host cannot mistake a noise byte for the start
    // of a record; the record follows kNoisePause later.
    if (FNoise > 0) {
      Queue(when, NoiseBytes(FNoise, [](uint8_t b) { return b != kv::bicv2::kMarkerFrame; }));
      when += kNoisePause;
    }
    // Flags, heart rates and stage times echo what the host last wrote; power and speed are the
    // device's current values.
    kv::TBicStateRecord rec = FRec;
    rec.Power = static_cast<uint16_t>(FPower);
    rec.Speed = static_cast<uint8_t>(FSpeed);
    std::vector<uint8_t> frame = {kv::bicv2::kMarkerFrame, kv::bicv2::kCmdState, kv::TBicStateRecord::kSize};
    frame.resize(kv::bicv2::kRecordFrameSize);
    rec.Pack(frame.data() + kv::bicv2::kHeaderSize);
    Queue(when, std::move(frame));
  }

  // One mismatch in the reserved bytes marks them bad in the status for the rest of the run.
  void OnRecord(const kv::TBicStateRecord& r) {
    ++FRecords;
    if (r.Reserved0 != FRec.Reserved0 || r.Reserved1 != FRec.Reserved1 || r.Reserved3 != FRec.Reserved3) {
      FReservedOk = false;
    }
    // ChSS2 and ChSS3 are stored but not compared, so a change only there prints nothing.
    const bool changed = r.Power != FPower || r.Flags != FRec.Flags || r.ChSS1 != FRec.ChSS1 ||
                         r.StepElapsed != FRec.StepElapsed || r.StepDuration != FRec.StepDuration;
    FPower = r.Power;
    FRec.Flags = r.Flags;
    FRec.StepElapsed = r.StepElapsed;
    FRec.StepDuration = r.StepDuration;
    FRec.ChSS1 = r.ChSS1;
    FRec.ChSS2 = r.ChSS2;
    FRec.ChSS3 = r.ChSS3;
    if (changed) {
      std::fprintf(stderr, "kalvo-devsim: host set %d W, flags 0x%02X (%s, keyboard %s), heart rate %d, stage %d/%d s\n",
                   FPower, FRec.Flags, FRec.Flags & 0x02 ? "own mode" : "host control",
                   FRec.Flags & 0x01 ? "on" : "off", FRec.ChSS1, FRec.StepElapsed, FRec.StepDuration);
    }
    WriteStatus();
    if (FSilent) return;
    if (FGarbage) {
      SendGarbageAnswer();
      return;
    }
    // The confirmation goes out even when nothing changed.
    Queue(TClock::now(), {kv::bicv2::kMarkerFrame, kv::bicv2::kCmdConfirm, 0x00});
  }

  // Random bytes without a frame marker, then a state record cut short.
  void SendGarbageAnswer() {
    // Twenty bytes without a frame marker, then a header that announces a full record but is
    // followed by only six payload bytes.
    auto bytes = NoiseBytes(20, [](uint8_t b) { return b != kv::bicv2::kMarkerFrame; });
    const uint8_t cut[] = {kv::bicv2::kMarkerFrame, kv::bicv2::kCmdState, kv::TBicStateRecord::kSize, 1, 2, 3, 4, 5, 6};
    bytes.insert(bytes.end(), std::begin(cut), std::end(cut));
    Queue(TClock::now(), std::move(bytes));
  }

  // ---- the device's bytes ----

  template <class TAllowed>
  std::vector<uint8_t> NoiseBytes(int count, TAllowed allowed) {
    // A fixed linear congruential step; bits 16..23 of the state give each candidate byte. Bytes
    // that allowed() rejects are skipped, so the loop runs until count bytes pass. A count of 0
    // returns an empty vector.
    std::vector<uint8_t> out;
    while (static_cast<int>(out.size()) < count) {
      FRandom = FRandom * 1103515245u + 12345u;
      const auto b = static_cast<uint8_t>(FRandom >> 16);
      if (allowed(b)) out.push_back(b);
    }
    return out;
  }

  // Entries leave strictly in queue order: Pump sends only the front, so a later entry that is
  // already due waits behind an earlier one that is not.
  void Queue(TClock::time_point when, std::vector<uint8_t> bytes) { FPending.push_back({when, std::move(bytes)}); }

  // Version 1 wakes for its next byte. Version 2 wakes for its first pending answer, or after 50
  // ms when none is pending or the line is down.
  TClock::time_point NextWake() const {
    if (FMaster < 0) return TClock::now() + std::chrono::milliseconds(50);
    if (FOpt.version == 1) return FNextByte;
    return FPending.empty() ? TClock::now() + std::chrono::milliseconds(50) : FPending.front().when;
  }

  // Version 2 sends every queued answer that is due.
  void Pump() {
    const auto now = TClock::now();
    if (FOpt.version == 2) {
      while (!FPending.empty() && FPending.front().when <= now) {
        Send(FPending.front().bytes.data(), FPending.front().bytes.size());
        FPending.pop_front();
      }
      // After 200 ms without input, one byte of the stuck frame is dropped and the buffer is
      // parsed again. This repeats on later passes until a frame parses or the buffer is empty.
      if (!FIn.empty() && now - FLastInput > kPartialTimeout) {
        FIn.pop_front();  // an unfinished frame: look for the next one
        ParseHostFrames();
      }
      return;
    }
    if (now < FNextByte) return;
    // A device that was held up does not rush the missed bytes out.
    if (now - FNextByte > std::chrono::milliseconds(50)) FNextByte = now;
    // A new unit is composed only when the last one has been sent completely.
    if (FUnitPos == FUnit.size()) ComposeUnit();
    if (FUnit.empty()) {
      // A silent device has nothing to send and checks again 10 ms later.
      FNextByte = now + std::chrono::milliseconds(10);
      return;
    }
    // The bytes due now, never beyond the end of this unit: the next frame is made after the
    // host's answer to this one had its chance to arrive.
    size_t due = static_cast<size_t>((now - FNextByte) / kByteTime) + 1;
    due = std::min(due, FUnit.size() - FUnitPos);
    Send(FUnit.data() + FUnitPos, due);
    FUnitPos += due;
    FNextByte += kByteTime * static_cast<int64_t>(due);
    // After the last byte of a unit the line stays quiet for two byte times, about 2.1 ms.
    if (FUnitPos == FUnit.size()) FNextByte += kByteTime * kFrameGapBytes;
  }

  // The next version-1 frame with its noise, or a run of garbage, or nothing for a silent device.
  void ComposeUnit() {
    // The frame holds a start byte, 0x01, load/5, the speed's units and tens, the speed's
    // hundreds, a frame counter modulo 100 and five zero bytes, all in BCD. For example, 125 W at
    // 60 rpm gives 0x25, 0x60, 0x00.
    FUnit.clear();
    FUnitPos = 0;
    // Excludes any byte that has all of 0x0E's bits set.
    auto notStart = [](uint8_t b) { return (b & 0x0E) != 0x0E; };
    if (FSilent) return;
    if (FGarbage) {
      FUnit = NoiseBytes(11, notStart);
      return;
    }
    FUnit = {kStartByte, 0x01, Bcd(FPower / 5), Bcd(FSpeed % 100), Bcd(FSpeed / 100), Bcd(FFrameNo++ % 100), 0, 0, 0, 0, 0};
    const auto noise = NoiseBytes(FNoise, notStart);
    FUnit.insert(FUnit.end(), noise.begin(), noise.end());
  }

  // A line nobody reads fills up: what does not fit is lost, as on a real serial line.
  void Send(const uint8_t* data, size_t size) {
    // The master is non-blocking: a write that fails, EAGAIN included, drops the rest of the
    // bytes; only EINTR is retried.
    while (size > 0 && FMaster >= 0) {
      const ssize_t n = write(FMaster, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  // ---- control and status ----

  void ReadControl() {
    // Text without a newline waits in FControlText; each complete line runs as one command.
    char buf[256];
    const ssize_t n = read(FFifo, buf, sizeof buf);
    if (n <= 0) return;
    FControlText.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = FControlText.find('\n')) != std::string::npos;) {
      Command(FControlText.substr(0, end));
      FControlText.erase(0, end + 1);
    }
  }

  // Only the first two words count, up to 31 characters each. A power value is rounded down to 5 W
  // ("power 132" sets 130 W). An unknown command or a bad value prints a message and leaves the
  // status file unchanged.
  void Command(const std::string& line) {
    char word[32] = {}, arg[32] = {};
    const int fields = std::sscanf(line.c_str(), "%31s %31s", word, arg);
    const std::string w = word, a = fields > 1 ? arg : "";
    int v = 0;
    if (w == "speed" && ParseNumber(a, 0, 255, v)) {
      FSpeed = v;
    } else if (w == "power" && ParseNumber(a, kMinPower, kMaxPower, v)) {
      FPower = v / 5 * 5;
    } else if (w == "noise" && ParseNumber(a, 0, 10000, v)) {
      FNoise = v;
    } else if ((w == "silent" || w == "garbage") && (a == "on" || a == "off")) {
      (w == "silent" ? FSilent : FGarbage) = a == "on";
    } else if (w == "drop") {
      Drop();
    } else {
      std::fprintf(stderr, "kalvo-devsim: unknown command \"%s\"\n", line.c_str());
      return;
    }
    WriteStatus();
  }

  // The line hangs up, as when an adapter is pulled out: the host's reads and writes fail.
  void Drop() {
    // Closing both ends makes the host's reads and writes fail. A second drop does nothing.
    if (FMaster < 0) return;
    close(FMaster);
    close(FSlave);
    FMaster = FSlave = -1;
    std::fprintf(stderr, "kalvo-devsim: line dropped\n");
    WriteStatus();
  }

  // Writes the status to FILE.tmp and renames it over FILE. If the temporary file cannot be
  // opened, the status simply is not updated.
  void WriteStatus() const {
    if (FOpt.status.empty()) return;
    char text[512];
    std::snprintf(text, sizeof text,
                  "version=%d\npower=%d\nspeed=%d\nqueries=%d\nrecords=%d\nflags=0x%02X\nchss=%d,%d,%d\nstep=%d/%d\n"
                  "reserved=%s\nsteps_up=%d\nsteps_down=%d\nsilent=%d\ngarbage=%d\ndropped=%d\n",
                  FOpt.version, FPower, FSpeed, FQueries, FRecords, FRec.Flags, FRec.ChSS1, FRec.ChSS2, FRec.ChSS3,
                  FRec.StepDuration, FRec.StepElapsed, FReservedOk ? "ok" : "bad", FStepsUp, FStepsDown,
                  FSilent ? 1 : 0, FGarbage ? 1 : 0, FMaster < 0 ? 1 : 0);
    // Readers see the old file or the new one, never half of it.
    const std::string tmp = FOpt.status + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
      std::fputs(text, f);
      std::fclose(f);
      std::rename(tmp.c_str(), FOpt.status.c_str());
    }
  }

  // One answer and the time it may be sent.
  struct TPending {
    TClock::time_point when;
    std::vector<uint8_t> bytes;
  };

  // Refers to the caller's options, which must outlive the device; in RunBicDevice they live
  // longer than it.
  const TBicOptions& FOpt;
  int FMaster, FSlave;
  int FFifo = -1, FFifoKeep = -1;
  std::string FControlText;
  int FSpeed, FPower, FNoise;
  bool FSilent, FGarbage;
  kv::TBicStateRecord FRec;
  std::deque<uint8_t> FIn;
  std::deque<TPending> FPending;
  TClock::time_point FStart, FNextByte, FLastInput;
  std::vector<uint8_t> FUnit;
  size_t FUnitPos = 0;
  int FFrameNo = 0;
  int FQueries = 0, FRecords = 0, FStepsUp = 0, FStepsDown = 0;
  bool FReservedOk = true;
  // A fixed seed, so the noise bytes repeat from run to run.
  uint32_t FRandom = 20240613;
};

}  // namespace

// Lets the program's general help include the ergometer text.
const char* BicHelpText() { return kBicHelp; }

// Returns 2 for bad options and 1 when the terminal, FIFO or link cannot be set up. Otherwise it
// returns 0 after Run ends.
int RunBicDevice(const DevsimOptions& options, int version) {
  TBicOptions o;
  o.version = version;
  if (!ParseOptions(options, o)) return 2;
  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B9600);
  cfsetospeed(&raw, B9600);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::fprintf(stderr, "kalvo-devsim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  // The slave stays open here so the line lives while the workstation opens and closes it.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Close-on-exec keeps both terminal ends out of any child process.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  TBicDevice device(o, master, slave);
  int rc = device.Prepare() ? 0 : 1;
  if (rc == 0 && !o.link.empty()) {
    struct stat st {};
    // Only an existing symbolic link is replaced; any other file at that path makes symlink fail.
    if (lstat(o.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(o.link.c_str());
    if (symlink(name, o.link.c_str()) != 0) {
      std::fprintf(stderr, "kalvo-devsim: cannot link %s: %s\n", o.link.c_str(), std::strerror(errno));
      rc = 1;
    }
  }
  if (rc == 0) {
    // The announcement comes after the status file, FIFO and link are ready, so whoever reads it
    // can use all three at once.
    std::printf("bic%d %s\n", version, name);
    std::fflush(stdout);
    device.Run();
    if (!o.link.empty()) unlink(o.link.c_str());
  }
  return rc;
}

}  // namespace devsim
