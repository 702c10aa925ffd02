#pragma once
// The serial electrocardiograph "ТЛ-3 ТЕЛМОРА" on a serial line at 115200 8N1, raw mode.
//
// Wire protocol. Host to device: two-byte commands CC C0 start, CC C1 test signal, CC 80 stop,
// CC C2 reset, CC 40 password request, CC A0 manufacture information request. Device to host:
// text answers (up to 128 bytes, ended by a zero byte or by the end of the read) and 20-byte
// sample frames, 500 a second: AA BB CC, one byte not interpreted, then eight signed 16-bit
// little-endian samples in the order I, III, V1..V6.
//
// Port names. A port is a serial device path ("/dev/ttyUSB0"), a name under /dev ("ttyUSB0"), or
// "COMn", the n-th entry (from 1) of SystemSerialPorts(): the existing devices among /dev/ttyS0..31,
// /dev/ttyUSB0..31, /dev/ttyACM0..31 in that order, followed by the paths listed in the environment
// variable KALVO_SERIAL_PORTS (separated by ':'), at most 99 entries. The device search tries the
// same list in the same order and stops at the first port that answers the password.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uEcgSource.h"

namespace kv {

// Scans received bytes for 20-byte sample frames (AA BB CC, one byte, eight samples), resynchronising
// byte by byte, and calls onFrame(frame) with the first byte of each. Returns how many bytes are done
// with: the rest (shorter than a frame, from its first 0xAA) may be the start of a frame that the
// next read completes.
template <class TOnFrame>
size_t ScanEcgFrames(const uint8_t* data, size_t size, TOnFrame&& onFrame) {
  constexpr size_t kSize = 20;
  constexpr uint8_t kSync0 = 0xAA, kSync1 = 0xBB, kSync2 = 0xCC;
  size_t pos = 0;
  while (pos + kSize <= size) {
    const uint8_t* f = data + pos;
    if (f[0] != kSync0 || f[1] != kSync1 || f[2] != kSync2) {
      ++pos;
      continue;
    }
    onFrame(f);
    pos += kSize;
  }
  size_t keep = pos;
  while (keep < size && data[keep] != kSync0) ++keep;
  return keep;
}

// A frame's sample i (0..7, in the order I, III, V1..V6) as sent.
inline int16_t EcgFrameSample(const uint8_t* frame, int i) {
  return static_cast<int16_t>(static_cast<uint16_t>(frame[4 + 2 * i] | (frame[5 + 2 * i] << 8)));
}

class TSerialEcgSourceBase : public TEcgSource {
 public:
  static constexpr int kFrameSize = 20;
  static constexpr int kReadChunk = 2048;
  static constexpr int kTextMax = 128;
  static constexpr int kIoTimeoutMs = 100;
  static constexpr int kMaxPorts = 99;
  static constexpr const char* kExtraPortsVariable = "KALVO_SERIAL_PORTS";

  // Commands (second byte; the first is always 0xCC).
  enum TCommand : uint8_t {
    cmdStart = 0xC0,
    cmdTestSignal = 0xC1,
    cmdStop = 0x80,
    cmdReset = 0xC2,
    cmdPassword = 0x40,
    cmdManufactureInfo = 0xA0
  };

  TSerialEcgSourceBase();
  ~TSerialEcgSourceBase() override;

  void ThreadProcTact() override;
  bool GetAvailableDevices(std::vector<std::string>& list) override;
  void Connect(const std::string& port) override;
  void Disconnect() override;
  bool IsConnected() const override { return FFd.load() >= 0; }
  void GetName(std::string& name) const override;
  void GetPort(std::string& port) const override { port = FPortName; }
  bool GetPassword(std::string& text) override;
  bool GetManufactureInfo(std::string& text) override;
  void Reset() override;
  void Start(TEcgDataCallback callback, void* context) override;
  void Stop() override;

  // Writes the two command bytes; false when not connected or not written within 100 ms.
  bool DeviceWriteCmd(uint8_t command);
  // One read of at most 128 bytes (100 ms); the text is what arrived up to the first zero byte.
  // True when at least one byte arrived.
  bool DeviceReadText(std::string& text);

  // Samples collected for the next block (0..19).
  int GetBlockPosition() const { return FBlockPos.load(std::memory_order_relaxed); }

  // The system's serial ports in search order (see the header comment).
  static std::vector<std::string> SystemSerialPorts();
  // The device path for a port name; empty when "COMn" names no existing port.
  static std::string ResolvePortName(const std::string& portName);
  // The password the device must answer: "ECG_SERIAL_PASSWORD", or its default without a configuration.
  static std::string ExpectedPassword();

 protected:
  // Command sent after the reading thread starts; none in the base.
  virtual bool HasStartCommand() const { return false; }
  virtual uint8_t StartCommand() const { return cmdStart; }

 private:
  // Scans received bytes for frames (AA BB CC ...), storing the negated samples into the block and
  // delivering every completed block. Returns how many bytes are done with: the rest (shorter than
  // a frame, from its first 0xAA) may be the start of a frame that the next read completes.
  size_t ProcessChunk(const uint8_t* data, size_t size);

  std::atomic<int> FFd{-1};  // IsAlive reads it from the watchdog's thread
  std::string FPortName;
  TSmintM FBlock;
  std::atomic<int> FBlockPos{0};  // written by the reading thread only
  std::vector<uint8_t> FReadBuf;
  size_t FCarry = 0;  // bytes at the start of FReadBuf left from the previous read
};

// Real acquisition: Start sends CC C0.
class TSerialEcgSource : public TSerialEcgSourceBase {
 protected:
  bool HasStartCommand() const override { return true; }
  uint8_t StartCommand() const override { return cmdStart; }
};

// The device's own test signal: Start sends CC C1; named "ТЛ-2 ТЕЛМОРА (эмуляция)".
class TSerialEcgDeviceEmulatedSource : public TSerialEcgSourceBase {
 public:
  void GetName(std::string& name) const override;

 protected:
  bool HasStartCommand() const override { return true; }
  uint8_t StartCommand() const override { return cmdTestSignal; }
};

}  // namespace kv
