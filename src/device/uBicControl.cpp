/*
 * Implements the protocol version 2 ergometer control: the frame search helpers, packing of the
 * 14-byte state record, and a control that queries, reads and writes that record over the serial
 * port. Incoming bytes are appended to FRxBuffer, with FRxLen as the fill count. FindStateRecord
 * and FindConfirmation scan only that filled prefix, and each successful find resets FRxLen to 0.
 * Every write sends the whole FStateRec through DirectWriteSR and then waits for a confirmation.
 * The setters change FStateRec and send it unless an edit batch is open, while GetStateRec
 * refreshes it at most once per kPollPeriodMs once connected.
 */
#include "uBicControl.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "uBkThread.h"

namespace kv {
namespace {

using namespace bicv2;

constexpr uint8_t kQuery[kHeaderSize] = {kMarkerQuery, kCmdState, 0x00};
// Its third byte is the payload length, the 14 bytes of the record, so the full frame is
// kRecordFrameSize bytes.
constexpr uint8_t kRecordHeader[kHeaderSize] = {kMarkerFrame, kCmdState, TBicStateRecord::kSize};
constexpr uint8_t kConfirmation[kHeaderSize] = {kMarkerFrame, kCmdConfirm, 0x00};

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Little-endian, low byte first: the bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The inverse of Word: 0x1234 is stored as 0x34, 0x12.
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The stage times are shown as unsigned 16-bit seconds: values outside are held at the limits.
uint16_t Seconds16(int seconds) { return static_cast<uint16_t>(std::clamp(seconds, 0, 0xFFFF)); }

// First position of the three header bytes such that `frameSize` bytes starting there lie within
// the first `len` bytes; -1 when there is none.
int FindFrame(const uint8_t* buf, int len, const uint8_t* header, int frameSize) {
  // A header only counts when the whole frame fits: with len 17 and frameSize 17, only i = 0 is
  // tested, and with len 16 the result is -1.
  for (int i = 0; i + frameSize <= len; ++i) {
    if (buf[i] == header[0] && buf[i + 1] == header[1] && buf[i + 2] == header[2]) return i;
  }
  return -1;
}

}  // namespace

std::optional<TBicStateRecord> bicv2::FindStateRecord(const uint8_t* buf, int len) {
  const int at = FindFrame(buf, len, kRecordHeader, kRecordFrameSize);
  if (at < 0) return std::nullopt;
  // FindFrame guaranteed that the 14 payload bytes after the header lie within len.
  return TBicStateRecord::Unpack(buf + at + kHeaderSize);
}

bool bicv2::FindConfirmation(const uint8_t* buf, int len) {
  // A confirmation has no payload, so its frame is the header alone.
  return FindFrame(buf, len, kConfirmation, kHeaderSize) >= 0;
}

// ---- TBicStateRecord ----

void TBicStateRecord::Pack(uint8_t* out) const {
  // Byte offsets: 0 to 3 single bytes, 4 to 5 Power, 6 Speed, 7 to 8 StepElapsed, 9 to 10
  // StepDuration, 11 to 13 heart rates; Unpack must use the same offsets.
  out[0] = Reserved0;
  out[1] = Reserved1;
  out[2] = Flags;
  out[3] = Reserved3;
  PutWord(out + 4, Power);
  out[6] = Speed;
  PutWord(out + 7, StepElapsed);
  PutWord(out + 9, StepDuration);
  out[11] = ChSS1;
  out[12] = ChSS2;
  out[13] = ChSS3;
}

TBicStateRecord TBicStateRecord::Unpack(const uint8_t* in) {
  TBicStateRecord r;
  r.Reserved0 = in[0];
  r.Reserved1 = in[1];
  r.Flags = in[2];
  r.Reserved3 = in[3];
  r.Power = Word(in + 4);
  r.Speed = in[6];
  r.StepElapsed = Word(in + 7);
  r.StepDuration = Word(in + 9);
  r.ChSS1 = in[11];
  r.ChSS2 = in[12];
  r.ChSS3 = in[13];
  return r;
}

// ---- TBicControl ----

TBicControl::TBicControl(const std::string& portName) : TBaseBicControl(portName), FRxBuffer(kRxBufferSize, 0) {
  // If the open fails, QuerySR returns false, so the control just stays not connected.
  OpenDevice();
  AttemptToConnect();
}

TBicControl::~TBicControl() {
  if (IsOpened()) {
    // Unconnect writes through the port, so it must run before the port is closed.
    Unconnect();
    CloseDevice();
  }
}

void TBicControl::SetupCommBuffers() {
  if (IsOpened()) SetQueueSizes(kRxBufferSize, kTxBufferSize);
}

void TBicControl::SetupCommTimeouts() {
  if (IsOpened()) SetTimeouts(1, 1);
}

// Reads up to n bytes per call and sleeps kListenPauseMs between calls, stopping once n bytes have
// arrived in total or kListenMs has passed. For example, with n = 17, reads of 10 and then 7 bytes
// stop the loop after the second read.
void TBicControl::ListenPort(int n) {
  const uint32_t start = GetTickCount();
  std::vector<uint8_t> chunk(static_cast<size_t>(n));
  int total = 0;
  for (;;) {
    const int got = ReadPort(chunk.data(), n);
    Statistics().IncReaded(n, got);
    for (int i = 0; i < got; ++i) {
      FRxBuffer[FRxLen] = chunk[i];
      // When the fill count reaches kRxBufferSize it restarts at 0, so later bytes overwrite the
      // start of the buffer.
      if (++FRxLen >= kRxBufferSize) FRxLen = 0;
    }
    total += got;
    // Unsigned subtraction keeps the elapsed time right across a tick counter wrap.
    if (total >= n || GetTickCount() - start >= kListenMs) break;
    SleepMs(kListenPauseMs);
  }
}

bool TBicControl::QuerySR() {
  if (!IsOpened()) return false;
  // Discarding pending input and emptying the buffer makes the next record found the answer to
  // this query.
  PurgeRx();
  FRxLen = 0;
  const int written = WritePort(kQuery, kHeaderSize);
  Statistics().IncWrited(kHeaderSize, written);
  // The first count is taken here; the matching second count is added when HaveStateRecord
  // succeeds, whereas DirectWriteSR adds both in one call.
  Statistics().IncSucessOp(1, 0);
  return written == kHeaderSize;
}

bool TBicControl::HaveStateRecord() {
  const auto record = FindStateRecord(FRxBuffer.data(), FRxLen);
  if (!record) return false;
  FStateRec = *record;
  FRxLen = 0;
  // Zeroing the buffer keeps this record from being found a second time.
  std::fill(FRxBuffer.begin(), FRxBuffer.end(), 0);
  FLastStateTick = GetTickCount();
  return true;
}

bool TBicControl::HaveConfirmation() {
  if (!FindConfirmation(FRxBuffer.data(), FRxLen)) return false;
  // Only the fill count is reset; older bytes past it are never scanned.
  FRxLen = 0;
  return true;
}

bool TBicControl::DirectWriteSR() {
  if (!IsOpened()) return false;
  // The frame sent is the record header followed by the packed record, 17 bytes in all.
  std::copy(std::begin(kRecordHeader), std::end(kRecordHeader), FTxBuffer.begin());
  FStateRec.Pack(FTxBuffer.data() + kHeaderSize);
  const int written = WritePort(FTxBuffer.data(), kRecordFrameSize);
  Statistics().IncWrited(kRecordFrameSize, written);
  // The confirmation must arrive within kListenMs, or the write counts as unconfirmed.
  ListenPort(kHeaderSize);
  const bool confirmed = HaveConfirmation();
  Statistics().IncSucessOp(1, confirmed ? 1 : 0);
  return confirmed;
}

bool TBicControl::AttemptToConnect() {
  if (!QuerySR()) return false;
  FRxLen = 0;
  SleepMs(kListenPauseMs);
  ListenPort(kRecordFrameSize);
  const bool connected = HaveStateRecord();
  SetIsConnected(connected);
  if (connected) Statistics().IncSucessOp(0, 1);
  return connected;
}

TBicStateRecord TBicControl::GetStateRec() {
  // Without a connection, or within 1000 ms of the last record, the cached record is returned. For
  // example, with the last record at tick 5000, tick 5800 returns the cache, while tick 6001
  // polls.
  if (GetIsConnected() && GetTickCount() - FLastStateTick > kPollPeriodMs) {
    QuerySR();
    ListenPort(kRecordFrameSize);
    if (HaveStateRecord()) {
      Statistics().IncSucessOp(0, 1);
      // The power the ergometer reports becomes DstPower and is logged together with the speed.
      SetDstPower(FStateRec.Power);
      WriteLowBicStat(FStateRec.Power, FStateRec.Speed);
    }
  }
  return FStateRec;
}

int TBicControl::GetSpeed() {
  // When not connected, returns 0 without polling the port.
  if (!GetIsConnected()) return 0;
  return GetStateRec().Speed;
}

void TBicControl::SendUnlessEditing() {
  if (!GetEditState()) DirectWriteSR();
}

void TBicControl::SetSrcPower(int value) {
  TBaseBicControl::SetSrcPower(value);
  FStateRec.Power = static_cast<uint16_t>(NormalisePower(value));
  SendUnlessEditing();
}

// Values of 0 or below leave a field unchanged; 300 is stored as 255.
void TBicControl::ChangeChSS(int chss1, int chss2, int chss3) {
  // A heart rate above what one byte holds is shown as 255.
  if (chss1 > 0) FStateRec.ChSS1 = static_cast<uint8_t>(std::min(chss1, 255));
  if (chss2 > 0) FStateRec.ChSS2 = static_cast<uint8_t>(std::min(chss2, 255));
  if (chss3 > 0) FStateRec.ChSS3 = static_cast<uint8_t>(std::min(chss3, 255));
  SendUnlessEditing();
}

void TBicControl::ChangeStepTime(int durationS, int elapsedS) {
  // Out-of-range times are clamped: -5 becomes 0, and 70000 becomes 65535.
  FStateRec.StepDuration = Seconds16(durationS);
  FStateRec.StepElapsed = Seconds16(elapsedS);
  SendUnlessEditing();
}

void TBicControl::ChangePrivateControl(bool on) {
  if (on) {
    // Clearing kFlagOwnMode puts the ergometer under host control; setting it gives control back
    // to the ergometer.
    FStateRec.Flags &= static_cast<uint8_t>(~TBicStateRecord::kFlagOwnMode);
  } else {
    FStateRec.Flags |= TBicStateRecord::kFlagOwnMode;
  }
  SendUnlessEditing();
}

void TBicControl::ChangeKeyboardEnabled(bool on) {
  if (on) {
    FStateRec.Flags |= TBicStateRecord::kFlagKeyboardEnabled;
  } else {
    FStateRec.Flags &= static_cast<uint8_t>(~TBicStateRecord::kFlagKeyboardEnabled);
  }
  SendUnlessEditing();
}

void TBicControl::Post() {
  // The changes made during the batch go out in one write, before the base class ends the batch.
  if (GetIsConnected()) DirectWriteSR();
  TBaseBicControl::Post();
}

void TBicControl::Unconnect() {
  // Only the flags are reset; the other fields are sent as they are.
  FStateRec.Flags = TBicStateRecord::kFlagKeyboardEnabled | TBicStateRecord::kFlagOwnMode;
  DirectWriteSR();
}

void TBicControl::TestCallback() {
  const bool wasOpen = IsOpened();
  if (!wasOpen) OpenDevice();
  // Raises EBicControl if the port cannot be opened, or if it opened but no state record answers;
  // a port opened here is closed again before the no-answer error.
  if (!IsOpened()) throw EBicControl(BicOpenFailedText(GetPortName()));
  if (!AttemptToConnect()) {
    if (!wasOpen) CloseDevice();
    throw EBicControl(BicNoAnswerText(GetPortName()));
  }
  // A port this test opened for an answering ergometer stays open: the control works through it.
}

}  // namespace kv
