#pragma once
// Small shared classes: drawing scale, subscriber list and the wait-cursor hook. Including this header
// also brings the ring buffer, the matrix services, the file utilities and the resource stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kv_fileutils.h"
#include "kv_loopedmatrix.h"
#include "kv_resources.h"
#include "kv_smintmatrix.h"
#include "kv_types.h"

namespace kv {

// Scale for drawing ECG at true size on a screen or a printer.
class TScaleMan {
 public:
  static constexpr double kDefaultScreenDpi = 96.0;
  static constexpr double kDefaultSpeed = 25.0;      // mm/s
  static constexpr double kDefaultAmplitude = 10.0;  // mm/mV

  // amplScale: millivolts of one sample count (the configuration's GetDeviceAmplScale).
  explicit TScaleMan(double amplScale = kMilliVoltsPerCount, double verticalDpi = kDefaultScreenDpi);

  // Re-initialises for another device (a printer) by its vertical pixels per inch; the speed and
  // amplitude settings are kept and the coefficients recomputed.
  void InitByCanvas(double verticalDpi);
  void SetAmplScale(double amplScale);
  // Stores speed (mm/s) and amplitude (mm/mV) and computes the pixels per sample and per count.
  void InitScaleCoeff(double speed, double amplitude);

  double GetPixelsPerMM() const { return FPixelsPerMM; }
  double GetCountsToPixelsBase() const { return FCountsToPixelsBase; }
  double GetSamplesToPixelsBase() const { return FSamplesToPixelsBase; }
  double GetSpeed() const { return FSpeed; }
  double GetAmplitude() const { return FAmplitude; }
  double GetPixelsPerSample() const { return FPixelsPerSample; }  // horizontal
  double GetPixelsPerCount() const { return FPixelsPerCount; }    // vertical

 private:
  void InitBases();

  double FAmplScale;
  double FDpi;
  double FPixelsPerMM = 0, FCountsToPixelsBase = 0, FSamplesToPixelsBase = 0;
  double FSpeed = kDefaultSpeed, FAmplitude = kDefaultAmplitude;
  double FPixelsPerSample = 0, FPixelsPerCount = 0;
};

// Subscriptions of views to a model's changes: each a key (the subscriber) and a callback.
class TNotifyEvents {
 public:
  using TCallback = std::function<void(const void* sender)>;

  // Returns the subscription's index.
  int Subscribe(const void* key, TCallback callback);
  // Removes every subscription of the key.
  void Unsubscribe(const void* key);
  // Shows the wait cursor and calls, in subscription order, every callback whose key is not the
  // sender. Callbacks may subscribe or unsubscribe: a subscription added during a pass is called
  // from the next pass on, one removed during a pass is not called any more.
  void NotifySubscribers(const void* sender) const;
  int Count() const;

 private:
  struct TItem {
    const void* Key;
    TCallback Callback;
    uint64_t Id;
  };
  bool IsSubscribed(uint64_t id) const;

  mutable std::mutex FLock;
  std::vector<TItem> FItems;
  uint64_t FNextId = 0;
};

// Process-wide hook for the hourglass cursor, so that foundation code can show it without the window
// toolkit. The window layer installs a factory returning a token (e.g. a std::shared_ptr to its
// scoped wait cursor); releasing the last copy of the token restores the previous cursor.
class TWaitCursorHook {
 public:
  using TFactory = std::function<std::shared_ptr<void>()>;

  // An empty factory removes the hook.
  static void SetFactory(TFactory factory);
  // The hourglass until the token is released; an empty token without a factory.
  static std::shared_ptr<void> Show();
};

}  // namespace kv
