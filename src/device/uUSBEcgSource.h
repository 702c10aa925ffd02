#pragma once
// The USB electrocardiograph "ТЛ-2 ТЕЛМОРА", reached through the device-control requests of unit
// IOCTL. The device is identified by the password it reports, so the "port" of a USB source is
// that password.
//
// The reading thread asks each recorded lead (I, III, V1..V6) for its next 20 samples; a lead
// whose request fails is asked again at the next pass (every millisecond), leads already received
// are not. Once all eight are in, II, aVR, aVL and aVF are computed from the device values, every
// sample of the 12 leads is negated (16-bit: -32768 stays) and the block goes to the callback.
// The device paces the blocks: one every 40 ms.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "uEcgSource.h"
#include "uIOCTL.h"

namespace kv {

class TUSBEcgSourceBase : public TEcgSource {
 public:
  TUSBEcgSourceBase();
  // Stops and disconnects.
  ~TUSBEcgSourceBase() override;

  void ThreadProcTact() override;
  // The passwords of the present devices.
  bool GetAvailableDevices(std::vector<std::string>& list) override;
  // Opens the device reporting this password (when not connected yet).
  void Connect(const std::string& password) override;
  void Disconnect() override;
  bool IsConnected() const override { return FHandle.load() != kInvalidDeviceHandle; }
  void GetName(std::string& name) const override { name = "ТЛ-2 ТЕЛМОРА"; }
  void GetPort(std::string& port) const override { port = FPort; }
  bool GetPassword(std::string& text) override;
  bool GetManufactureInfo(std::string& text) override;
  // Asks the reading thread to put the device into rest mode at its next pass.
  void Reset() override;
  // Stores the callback, clears the received leads and starts the reading thread. The base class
  // sends no command; the two devices below add their start commands.
  void Start(TEcgDataCallback callback, void* context) override;
  // Sends stop when connected, then stops the reading thread.
  void Stop() override;

 protected:
  TDeviceHandle Handle() const { return FHandle.load(); }

 private:
  static constexpr uint8_t kAllLeads = 0xFF;

  std::atomic<TDeviceHandle> FHandle{kInvalidDeviceHandle};
  std::string FPort;
  TSmintM FBlock;
  // Bit i: lead kRecordedLeads12[i] of the current block was received.
  std::atomic<uint8_t> FReceived{0};
  std::atomic<bool> FResetRequest{false};
};

// Real acquisition: Start sends the start command.
class TUSBEcgSource : public TUSBEcgSourceBase {
 public:
  // Ends the reading thread before this class's part of the object goes.
  ~TUSBEcgSource() override { Stop(); }
  void Start(TEcgDataCallback callback, void* context) override;
};

// The device's own test ECG: Start sends the test-signal command.
class TUSBEcgEmulatedSource : public TUSBEcgSourceBase {
 public:
  ~TUSBEcgEmulatedSource() override { Stop(); }
  void GetName(std::string& name) const override { name = "ТЛ-2 ТЕЛМОРА (эмуляция)"; }
  void Start(TEcgDataCallback callback, void* context) override;
};

}  // namespace kv
