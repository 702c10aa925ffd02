#pragma once
// The one contract every electrocardiograph is driven through: found, connected, tested by its
// password, started with a data callback, stopped. A started source runs its own reading thread
// ("Base ecg source thread", highest priority) and hands the ECG to the callback in blocks of
// 12 leads x 20 samples, 25 blocks a second.
//
// Block signs by source: USB and serial blocks carry the sign-inverted device values (USB computes
// II, aVR, aVL, aVF before the inversion; serial leaves them 0 for the live storage to complete);
// the file source hands the file's values as they are.
//
// Threads: Start, Stop, Connect and Disconnect are called from one controlling thread (the user
// interface); the callback runs on the reading thread; IsAlive may be called from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kv_exceptions.h"
#include "kv_types.h"
#include "uBkThread.h"

namespace kv {

// Failures of an electrocardiograph source.
class TEcgSourceException : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "TEcgSourceException"; }
};

// Receives one block (12 leads x 20 samples). The block belongs to the source and is reused for
// the next one: copy what is kept before returning. Runs on the source's reading thread.
using TEcgDataCallback = void (*)(void* context, const TSmintM& block);

class TEcgSource {
 public:
  static constexpr int kLeadCount = 12;
  static constexpr int kBlockSamples = 20;
  static constexpr uint32_t kBlockPeriodMs = 40;
  // A connected source that delivered nothing for longer than this is not alive.
  static constexpr uint32_t kAliveTimeoutMs = 3000;
  static constexpr const char* kThreadName = "Base ecg source thread";

  TEcgSource() = default;
  virtual ~TEcgSource();
  TEcgSource(const TEcgSource&) = delete;
  TEcgSource& operator=(const TEcgSource&) = delete;

  // --- Operations in slot order ---
  // One pass of the reading thread: read, assemble, deliver.
  virtual void ThreadProcTact() = 0;
  // Searches for connected devices; the list gets each device's port or identifier. True when the
  // list is not empty.
  virtual bool GetAvailableDevices(std::vector<std::string>& list) = 0;
  // Opens the device at the port; does nothing when already open. A device that cannot be opened
  // leaves the source not connected (callers check IsConnected and GetPassword).
  virtual void Connect(const std::string& port) = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;
  // The model name shown to the user.
  virtual void GetName(std::string& name) const = 0;
  // The port or identifier last connected.
  virtual void GetPort(std::string& port) const = 0;
  // Presence test: asks the device for its password; true when the device answered (and, for
  // the serial device, answered the expected text).
  virtual bool GetPassword(std::string& text) = 0;
  virtual bool GetManufactureInfo(std::string& text) = 0;
  // Resets the acquisition (device-specific).
  virtual void Reset() = 0;
  // Stores the callback, starts the reading thread, and for a device sends its start command.
  // On a running source the thread is kept and the callback replaced.
  virtual void Start(TEcgDataCallback callback, void* context) = 0;
  // Sends the device's stop command (where it has one) and stops the reading thread.
  virtual void Stop() = 0;

  // --- Shared behaviour ---
  // Creates the reading thread (ThreadProcTact per pass) unless it exists; runs at once.
  void ReadThreadStart();
  // Terminates the reading thread, waits for its end, frees it and clears the callback.
  void ReadThreadStop();
  bool IsReadThreadRunning() const { return FThread != nullptr; }
  // Records the current tick count as the time of the last data. Called after each delivery.
  void OnDataReceived();
  // False when not connected; otherwise true when at most kAliveTimeoutMs passed since the last data.
  bool IsAlive() const;
  // The same judged at the given tick count.
  bool IsAliveAt(uint32_t nowTick) const;
  uint32_t GetLastDataTick() const;

 protected:
  // Stores the callback (under a lock: the reading thread may be calling the previous one).
  void SetCallback(TEcgDataCallback callback, void* context);
  // Hands the block to the callback when one is set. Reading thread only.
  void Deliver(const TSmintM& block);
  // A 12 x 20 zero block.
  static TSmintM MakeBlock();

 private:
  std::unique_ptr<TBkThread> FThread;
  mutable std::mutex FDataLock;
  uint32_t FLastDataTick = 0;
  std::mutex FCallbackLock;
  TEcgDataCallback FCallback = nullptr;
  void* FContext = nullptr;
};

}  // namespace kv
