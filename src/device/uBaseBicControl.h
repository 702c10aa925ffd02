#pragma once
// The bicycle ergometer as the stress test sees it: the power the host commands, the power and
// pedal speed the ergometer reports, the connection state and the link counters. Three controls
// share this base: TBicControl (protocol version 2, uBicControl.h), TBicControl_old (protocol
// version 1, uBicControl_old.h) and TBicControl_virt (no device, uBicControl_virt.h).
//
// Port names are mapped to serial devices as for the serial electrocardiograph
// (TSerialEcgSourceBase::ResolvePortName): a device path, a name under /dev, or "COMn", the n-th
// serial port of the system. The line runs raw at 9600 8N1 without flow control.
//
// Threads: the locked properties (EditState, IsConnected, PortName, Speed, SrcPower, DstPower) may
// be used from any thread; everything else belongs to the thread that owns the control.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kv_exceptions.h"

namespace kv {

// The ergometer did not answer, or its port does not open: a silent abort of the action that
// needed the ergometer; the waiting dialog shows its message.
class EBicControl : public EAbort {
 public:
  explicit EBicControl(const std::string& message) : EAbort(message) {}
  const char* ClassName() const noexcept override { return "EBicControl"; }
};

// Failure texts of the connection tests: the port does not open; the ergometer does not answer.
std::string BicOpenFailedText(const std::string& portName);
std::string BicNoAnswerText(const std::string& portName);

// Counters of the link. Every increment also goes to Totals, which Reset leaves alone, so Totals
// counts over the life of the control. The counters may be bumped from a reader thread while
// another thread reads or resets them.
class TBicStatistics {
 public:
  TBicStatistics();
  TBicStatistics(const TBicStatistics&) = delete;
  TBicStatistics& operator=(const TBicStatistics&) = delete;

  void IncWrited(int32_t requested, int32_t done);
  void IncReaded(int32_t requested, int32_t done);
  void IncSucessOp(int32_t started, int32_t succeeded);
  // Clears this object's six counters (not the totals).
  void Reset();
  // "BIC_STATISTICS [OP/W/R = n(p%)/n(p%)/n(p%)]", followed by "; TOTALL " and the totals' text.
  std::string BuidTxtDescr() const;

  int32_t OpCount() const { return FOpCount.load(std::memory_order_relaxed); }
  int32_t OpSuccess() const { return FOpSuccess.load(std::memory_order_relaxed); }
  int32_t WriteRequested() const { return FWriteRequested.load(std::memory_order_relaxed); }
  int32_t WriteDone() const { return FWriteDone.load(std::memory_order_relaxed); }
  int32_t ReadRequested() const { return FReadRequested.load(std::memory_order_relaxed); }
  int32_t ReadDone() const { return FReadDone.load(std::memory_order_relaxed); }
  const TBicStatistics* Totals() const { return FTotals.get(); }

 private:
  struct TNoTotals {};
  explicit TBicStatistics(TNoTotals);
  void Add(std::atomic<int32_t> TBicStatistics::*counter, int32_t value);

  std::atomic<int32_t> FOpCount{0}, FOpSuccess{0}, FWriteRequested{0}, FWriteDone{0}, FReadRequested{0},
      FReadDone{0};
  std::unique_ptr<TBicStatistics> FTotals;
};

class TBaseBicControl {
 public:
  static constexpr int kMinPower = 25;
  static constexpr int kMaxPower = 400;
  static constexpr int kPowerStep = 5;
  static constexpr uint32_t kStatLogPeriodMs = 5000;
  static constexpr int kBaudRate = 9600;

  // Keeps the port name; opens nothing (the controls open their port themselves).
  explicit TBaseBicControl(const std::string& portName);
  // Closes the port.
  virtual ~TBaseBicControl();
  TBaseBicControl(const TBaseBicControl&) = delete;
  TBaseBicControl& operator=(const TBaseBicControl&) = delete;

  virtual bool GetIsConnected();
  // Opens the port by name and sets it up; a port that does not open leaves the control without
  // one (debug log line, no exception).
  virtual void OpenDevice();
  virtual void CloseDevice();
  // Driver queue sizes; the serial driver here keeps its own, so the sizes are only remembered.
  virtual void SetupCommBuffers();
  // 9600 baud, 8 data bits, no parity, 1 stop bit, raw, no flow control.
  virtual void SetupCommState();
  // Reads return at once with what has arrived.
  virtual void SetupCommTimeouts();
  virtual int GetSpeed();
  virtual void SetSpeed(int value);
  virtual int GetDstPower();
  virtual void SetDstPower(int value);
  virtual int GetSrcPower();
  virtual void SetSrcPower(int value);
  // The connection test run by Test; raises EBicControl when the ergometer is not there.
  virtual void TestCallback();
  // Edit ... Post: changes between them are only stored, Post ends the batch. A second Edit before
  // Post changes nothing.
  virtual void Edit();
  virtual void Post();
  // Heart-rate bytes for the ergometer's display; arguments of 0 or less leave a byte unchanged.
  virtual void ChangeChSS(int chss1, int chss2, int chss3);
  // Stage duration and elapsed time in seconds for the ergometer's display.
  virtual void ChangeStepTime(int durationS, int elapsedS);
  // true: the host controls the ergometer; false: the ergometer runs in its own mode.
  virtual void ChangePrivateControl(bool on);
  virtual void ChangeKeyboardEnabled(bool on);

  bool IsOpened() const { return FPortHandle.load() >= 0; }
  bool GetEditState();
  std::string GetPortName();
  void SetIsConnected(bool value);
  // Runs TestCallback in the waiting dialog "Тестирование оборудования" (TDeviceStateInfo), which
  // retries until the ergometer answers; a cancelled dialog aborts the calling action silently.
  void Test();
  // Debug log line "Вело стат. - %d Вт, %d Об", at most one every 5 s.
  void WriteLowBicStat(int power, int speed);
  TBicStatistics& Statistics() { return FStatistics; }

  // (watts div 5) x 5 limited to 25..400.
  static int NormalisePower(int watts);

 protected:
  // Reads what arrives within the read timeout (at most size bytes); 0 without a port or on errors.
  int ReadPort(uint8_t* buffer, int size);
  // Writes within the write timeout; the count written (0 without a port).
  int WritePort(const uint8_t* data, int size);
  // Discards what the driver received and has not been read yet.
  void PurgeRx();
  // Read and write timeouts: milliseconds per byte asked for; 0 makes reads return at once and
  // lets a write take up to kMaxWriteMs.
  void SetTimeouts(int readMsPerByte, int writeMsPerByte);
  void SetQueueSizes(int inBytes, int outBytes);

  static constexpr int kMaxWriteMs = 100;

 private:
  std::mutex FLock;
  bool FEditState = false;
  bool FIsConnected = false;
  std::string FPortName;
  int FSpeed = 0;
  int FSrcPower = kMinPower;
  int FDstPower = kMinPower;
  uint32_t FNextStatLogTick;

  std::atomic<int> FPortHandle{-1};
  std::atomic<int> FReadMsPerByte{0}, FWriteMsPerByte{0};
  int FInQueue = 4096, FOutQueue = 4096;
  TBicStatistics FStatistics;
};

}  // namespace kv
