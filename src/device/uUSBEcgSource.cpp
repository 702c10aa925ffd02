/*
 * Drives the ТЛ-2 device through a reading thread. Connect stores the handle atomically; Start
 * clears the received-lead mask and starts the thread; each ThreadProcTact pass fills the missing
 * leads of one reused block and then hands the whole block on. The handle, the mask and the reset
 * request are atomics shared by the caller's thread and the reading thread. Disconnect stops the
 * thread before it closes the handle. The derived classes send their start command only once the
 * thread runs.
 */
#include "uUSBEcgSource.h"

#include <chrono>
#include <thread>

#include "kv_smintmatrix.h"

namespace kv {

TUSBEcgSourceBase::TUSBEcgSourceBase() : FBlock(MakeBlock()) {}

TUSBEcgSourceBase::~TUSBEcgSourceBase() {
  Stop();
  Disconnect();
}

void TUSBEcgSourceBase::ThreadProcTact() {
  const TDeviceHandle handle = FHandle.load();
  // exchange clears the request as it reads it, so several Reset calls before one pass put the
  // device into rest mode once.
  if (FResetRequest.exchange(false)) Ecg_RestMode(handle);

  uint8_t received = FReceived.load();
  // The mask starts from what earlier passes stored: if bits 0..6 are already set, only lead
  // kRecordedLeads12[7] is requested.
  for (size_t i = 0; i < kRecordedLeads12.size(); ++i) {
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    if (received & bit) continue;
    const int lead = kRecordedLeads12[i];
    if (Read_EcgData(handle, lead, FBlock[static_cast<size_t>(lead)].data(), kBlockSamples)) received |= bit;
  }
  if (received == kAllLeads) {
    // The computed leads come from the device values; then the whole block changes sign.
    CalculateExtChannels(FBlock);
    for (auto& lead : FBlock)
      for (auto& sample : lead) sample = static_cast<int16_t>(-static_cast<int32_t>(sample));
    // The block is used up whatever the receiver does with it: the next pass reads a fresh one
    // and never negates these values twice.
    FReceived.store(0);
    OnDataReceived();
    Deliver(FBlock);
  } else {
    FReceived.store(received);
  }
  // The pause keeps repeated failed reads from spinning the thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TUSBEcgSourceBase::GetAvailableDevices(std::vector<std::string>& list) {
  return BuildPresentDeviceList(list);
}

void TUSBEcgSourceBase::Connect(const std::string& password) {
  if (IsConnected()) return;
  TDeviceHandle handle = kInvalidDeviceHandle;
  if (OpenDevice(handle, password)) {
    FPort = password;
    FHandle.store(handle);
  }
}

void TUSBEcgSourceBase::Disconnect() {
  // The reading thread must not outlive the device it reads.
  if (IsReadThreadRunning()) ReadThreadStop();
  // The handle is invalidated before it is closed, so IsConnected already reads false while
  // CloseDevice runs.
  TDeviceHandle handle = FHandle.exchange(kInvalidDeviceHandle);
  CloseDevice(handle);
  FPort.clear();
}

bool TUSBEcgSourceBase::GetPassword(std::string& text) {
  return IsConnected() && QueryPassword(FHandle.load(), text);
}

bool TUSBEcgSourceBase::GetManufactureInfo(std::string& text) {
  return IsConnected() && QueryManufactureInfo(FHandle.load(), text);
}

void TUSBEcgSourceBase::Reset() { FResetRequest.store(true); }

void TUSBEcgSourceBase::Start(TEcgDataCallback callback, void* context) {
  SetCallback(callback, context);
  FReceived.store(0);
  ReadThreadStart();
}

void TUSBEcgSourceBase::Stop() {
  // With no device, only the thread is stopped; the destructors rely on this.
  if (IsConnected()) StartStopDevice(FHandle.load(), dmStop);
  ReadThreadStop();
}

void TUSBEcgSource::Start(TEcgDataCallback callback, void* context) {
  // The base Start runs first, so the thread is reading with a cleared mask before the device is
  // told to send.
  TUSBEcgSourceBase::Start(callback, context);
  if (IsConnected()) StartStopDevice(Handle(), dmStart);
}

void TUSBEcgEmulatedSource::Start(TEcgDataCallback callback, void* context) {
  TUSBEcgSourceBase::Start(callback, context);
  if (IsConnected()) StartStopDevice(Handle(), dmTestSignal);
}

}  // namespace kv
