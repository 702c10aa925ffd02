#pragma once
// The stored ECG image: the examination at the view model's position, drawn into the ECG bitmap
// only when the view changed, shifted while the operator drags it, with the beat marks of the
// current snapshot and boxes round the rhythm disturbances.
#include <memory>

#include "uEcgImage.h"

namespace kv {

// What the stored image reads from an examination. TExamModelEcgData reads a TExamModel; the tests
// and the command-line tool hand in samples of their own.
class IEcgImageData {
 public:
  virtual ~IEcgImageData() = default;
  virtual int32_t Length() const = 0;
  virtual int16_t Sample(int lead, int32_t pos) const = 0;  // filtered
  virtual void SureLoaded(int32_t from, int32_t to) = 0;
  virtual IPhoto InitPhoto() = 0;
  virtual IPhoto CurrPhoto() = 0;
  virtual TRhythmPointV RhythmsInRange(int32_t from, int32_t to) const = 0;
};

class TExamModelEcgData : public IEcgImageData {
 public:
  explicit TExamModelEcgData(TExamModel& model) : FModel(model) {}
  int32_t Length() const override { return FModel.GetDataLength(); }
  int16_t Sample(int lead, int32_t pos) const override { return FModel.GetFilteredEcg(lead, pos); }
  void SureLoaded(int32_t from, int32_t to) override { FModel.SureEcgLoaded(from, to); }
  IPhoto InitPhoto() override { return FModel.GetInitPhoto(); }
  IPhoto CurrPhoto() override { return FModel.GetCurrPhoto(); }
  TRhythmPointV RhythmsInRange(int32_t from, int32_t to) const override;

 private:
  TExamModel& FModel;
};

class TEcgStaticImage : public TEcgImage {
 public:
  explicit TEcgStaticImage(double dpi = TScaleMan::kDefaultScreenDpi);

  // The samples to draw; null: the assigned model's. Not owned.
  void SetData(IEcgImageData* data);

  void Reset() override;
  // Draws the ECG bitmap when the area, position, speed, amplitude or lead group changed (always
  // when forced); true when it drew.
  bool DrawEcgBmp(bool force);
  void DrawRPicks();
  void HighlightRhthms();
  // The ECG bitmap into the ECG area shifted right by d pixels (negative: left), then the report
  // page marker.
  void EcgbmpToMainbmp(int d);

  // Dragging (user-interface thread).
  void BeginDrag(int x) { FDragX = x; }
  bool IsDragging() const { return FDragX >= 0; }
  // Shifts the picture to the pointer; returns the shift used (limited to the examination).
  int DragTo(int x);
  // Ends the drag: the new position goes to the view model. Returns it.
  int32_t EndDrag(int x);
  // The drag limits for the current position: [min, max] shift in pixels.
  std::pair<int, int> DragLimits() const;

 private:
  IEcgImageData* Data();
  int32_t Position() const;

  std::unique_ptr<TExamModelEcgData> FModelData;
  IEcgImageData* FData = nullptr;
  int FDragX = -1;
  // What the ECG bitmap was drawn for.
  int32_t FDrawnPos = -1;
  double FDrawnSpeed = 0, FDrawnAmpl = 0;
  int FDrawnGroup = -1;
};

}  // namespace kv
