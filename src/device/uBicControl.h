#pragma once
// The ergometer of protocol version 2: the host polls a 14-byte state record and writes it back
// changed. All port I/O runs in the calling thread; the record, the buffers and the statistics
// belong to that one thread.
//
// Frames (no checksum; multi-byte values little-endian):
//   query          host -> ergometer   BB 0B 00
//   state record   both directions     AA 0B 0E, then the 14 bytes of TBicStateRecord
//   confirmation   ergometer -> host   AA 0C 00, after a state record written by the host
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uBaseBicControl.h"

namespace kv {

struct TBicStateRecord {
  static constexpr int kSize = 14;
  static constexpr uint8_t kFlagKeyboardEnabled = 0x01;
  static constexpr uint8_t kFlagOwnMode = 0x02;  // set: the ergometer is not under host control

  uint8_t Reserved0 = 0;
  uint8_t Reserved1 = 0;
  uint8_t Flags = 0;
  uint8_t Reserved3 = 0;
  uint16_t Power = 0;  // watts: the set-point written, the current power read
  uint8_t Speed = 0;   // pedal speed, revolutions per minute (only read)
  uint16_t StepElapsed = 0;   // seconds elapsed in the current stage
  uint16_t StepDuration = 0;  // duration of the current stage, seconds
  uint8_t ChSS1 = 0;          // heart rate shown on the ergometer
  uint8_t ChSS2 = 0;
  uint8_t ChSS3 = 0;

  void Pack(uint8_t* out) const;
  static TBicStateRecord Unpack(const uint8_t* in);
  bool operator==(const TBicStateRecord&) const = default;
};

namespace bicv2 {
constexpr uint8_t kMarkerQuery = 0xBB;
constexpr uint8_t kMarkerFrame = 0xAA;
constexpr uint8_t kCmdState = 0x0B;
constexpr uint8_t kCmdConfirm = 0x0C;
constexpr int kHeaderSize = 3;
constexpr int kRecordFrameSize = kHeaderSize + TBicStateRecord::kSize;  // 17

// The first state record frame that lies wholly within the first len bytes of buf; none when there
// is no such frame.
std::optional<TBicStateRecord> FindStateRecord(const uint8_t* buf, int len);
// True when a confirmation frame lies within the first len bytes of buf.
bool FindConfirmation(const uint8_t* buf, int len);
}  // namespace bicv2

class TBicControl : public TBaseBicControl {
 public:
  static constexpr int kRxBufferSize = 64000;
  static constexpr int kTxBufferSize = 1024;
  static constexpr uint32_t kListenMs = 100;
  static constexpr uint32_t kListenPauseMs = 10;
  static constexpr uint32_t kPollPeriodMs = 1000;

  // Opens the port and makes the first contact; a missing or silent ergometer leaves the control
  // not connected (no exception).
  explicit TBicControl(const std::string& portName);
  // Hands the ergometer back to its own mode with its keyboard enabled, then closes the port.
  ~TBicControl() override;

  void SetupCommBuffers() override;
  void SetupCommTimeouts() override;
  // Polls the ergometer (at most once a second) and returns its pedal speed; 0 when not connected.
  int GetSpeed() override;
  // Stores the normalised set-point and, outside an Edit/Post batch, sends the record.
  void SetSrcPower(int value) override;
  void TestCallback() override;
  // Sends the record when connected, then ends the batch.
  void Post() override;
  void ChangeChSS(int chss1, int chss2, int chss3) override;
  void ChangeStepTime(int durationS, int elapsedS) override;
  void ChangePrivateControl(bool on) override;
  void ChangeKeyboardEnabled(bool on) override;

  // The current record; polls first like GetSpeed.
  TBicStateRecord GetStateRec();

 private:
  // Reads for up to 100 ms until n bytes arrived, appending them to the receive buffer.
  void ListenPort(int n);
  bool QuerySR();
  bool HaveStateRecord();
  bool HaveConfirmation();
  bool DirectWriteSR();
  bool AttemptToConnect();
  void Unconnect();
  // Sends the record unless a batch is open.
  void SendUnlessEditing();

  TBicStateRecord FStateRec;
  std::vector<uint8_t> FRxBuffer;
  int FRxLen = 0;
  std::array<uint8_t, kTxBufferSize> FTxBuffer{};
  uint32_t FLastStateTick = 0;
};

}  // namespace kv
