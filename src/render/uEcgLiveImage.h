#pragma once
// The live ECG image: a sweep fed block by block by the live storage's draw thread. Each block is
// drawn at its true place on the paper: the sweep position is kept in fractions of a pixel, so 25
// mm/s stays 25 mm/s over any number of blocks, and a sweep that reaches the right edge goes on at
// the left with the rest of the block.
#include <atomic>
#include <memory>

#include "kv_datetime.h"
#include "kv_loopedmatrix.h"
#include "uEcgImage.h"

namespace kv {

class TEcgLiveImage : public TEcgImage {
 public:
  static constexpr int kBlock = 20;
  static constexpr uint32_t kPanelsPeriodMs = 1000;

  explicit TEcgLiveImage(double dpi = TScaleMan::kDefaultScreenDpi);

  // Draw thread: one block of all leads and the time of its first sample.
  void DrawRealDataThreaded(const TSmintM& block, TDateTime time);
  // The storage's draw callback form: context is the image.
  static void DrawCallback(void* context, const TSmintM& block, TDateTime time);
  // The snapshots of the complex panels, handed over by the window (user-interface thread) whenever
  // the examination's initial or current snapshot changes; the draw thread reads only these.
  void SetPhotos(IPhoto reference, IPhoto current);
  // No ECG arrives (user-interface thread): the current complexes go and the panels show "—" for
  // them and their ST at once, until the ECG is back and a new snapshot is handed over.
  void SetSignalLost(bool lost);
  bool SignalLost() const;
  // A mouse release: the panels follow at the next block.
  void OnMouseRelease() { FNextPanelsTick = 0; }

  void Reset() override;

  // ---- Observing ----
  double GetSweepX() const;             // pixels from the left of the ECG area
  int64_t GetDrawnSamples() const;      // samples drawn since creation
  int GetRingCapacity() const;

 private:
  void DrawNewSamplesLocked();
  void DrawRhythmsLocked(QPainter& p);
  void RecreateRingLocked();
  // The recent ECG in the ring drawn again behind the sweep (after a change of scale or size).
  void DrawRecentLocked();
  TColor TraceColorLocked() const;

  std::unique_ptr<TLoopedSmMatrix> FRing;
  int FDrawnUpTo = 0;        // ring index up to which the picture is drawn
  double FX = 0;             // sweep position
  bool FHaveLast = false;
  std::array<int16_t, kLeadCount12> FLast{};
  std::atomic<uint32_t> FNextPanelsTick{0};
  TDateTime FBlockTime = 0;
  TRhythmPoint FLastBox{};
  bool FHaveLastBox = false;
  int FDrawnGroup = -1;
  int64_t FDrawnSamples = 0;
  IPhoto FRefPhoto, FCurPhoto;
};

}  // namespace kv
