#pragma once
// The ergometer of protocol version 1: it streams 11-byte frames without pause; the host answers
// with one-byte power steps. A reader thread ("TBicControl_old thread", time-critical) reads the
// frames and steps the load toward the set-point once per frame; the other threads only use the
// locked properties.
//
// The reader steps the load at the eighth byte of a frame by the difference between the set-point
// and the load that frame reports, then lets one frame pass before it judges the load again.
//
// Frame bytes: 0 the start byte (any byte with bits 0x0E set; no other frame byte has them), 2 the
// load in steps of 5 W, 3 the pedal speed's units and tens, 4 its hundreds, each two BCD digits;
// 1 and 5..10 are not interpreted. Host bytes: 0xFC raises the load by 5 W, 0xFE lowers it by 5 W.
#include <cstdint>
#include <memory>
#include <string>

#include "uBaseBicControl.h"
#include "uBkThread.h"

namespace kv {

class TBicControl_old : public TBaseBicControl {
 public:
  static constexpr int kFrameSize = 11;
  static constexpr int kStepFrameIndex = 7;  // the steps go out after this frame byte
  static constexpr uint8_t kStepUp = 0xFC;
  static constexpr uint8_t kStepDown = 0xFE;
  static constexpr int kMaxMisses = 20;      // empty reads tolerated before the link counts as lost
  static constexpr uint32_t kSettleMs = 500;  // the reader's time to hear the ergometer

  // Opens the port; when it opens, starts the reader and gives it 500 ms, so GetIsConnected tells
  // whether the ergometer streams.
  explicit TBicControl_old(const std::string& portName);
  // Stops the reader, then closes the port.
  ~TBicControl_old() override;

  // Restarts the reader ("TBicControl_old Test connect thread") and raises EBicControl when the
  // port does not open or no frame start arrives within 500 ms.
  void TestCallback() override;

  static bool IsStartByte(uint8_t b) { return (b & 0x0E) == 0x0E; }
  // Two BCD digits: ((b and 0xF0) div 15) x 10 + (b and 0x0F).
  static int DevToLogical(uint8_t b) { return (b & 0xF0) / 15 * 10 + (b & 0x0F); }

  // What the reader does after one read: step bytes to send, and whether a frame was completed.
  struct TReaderAction {
    int stepCount = 0;
    uint8_t stepByte = 0;
    bool frameDone = false;
  };
  // The reader's handling of one read: a byte, or nullptr for a read that found none. Updates the
  // locked properties. The reader thread calls it; it is public so the frame logic can be driven
  // byte by byte on a control whose port did not open (no reader runs then).
  TReaderAction ReaderStep(const uint8_t* byte);

 private:
  // The reader's state, from SrcPower at its start.
  void ResetReader();
  void StartReader(const char* name);
  void StopReader();
  void ReaderTick();

  std::unique_ptr<TBkThread> FReaderThread;
  // Reader thread only (or the caller of ReaderStep when no reader runs).
  int FFramePos = 0;
  bool FInFrame = false;
  int FMisses = 0;
  int FDesiredPower = kMinPower;
  bool FAwaitSteps = false;  // steps went out in the frame before: this frame is not judged
  uint8_t FFrame[kFrameSize] = {};
};

}  // namespace kv
