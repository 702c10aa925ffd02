#pragma once
// The recognition review of the stage snapshots: the averaged complex of one lead and stage laid
// out on an image of a given size, with the marker lines of the isoline and the ST points J and I
// (and the wave lines a developer may switch on), moved by dragging or by keys and written back
// into the snapshot's recognition at once; back to the automatic recognition; forcing the ST
// values of the later stages into the alarm corridor of the first.
//
// Layout of the complex on an image W x H: xs = (W - 20) / 500 pixels per sample, ys = (H - 70) /
// (max - min) pixels per count; sample k at (round(k * xs + 10), round((value - min) * ys + 10)).
// Counts grow downward on the image (an upward wave is negative, as the electrocardiographs give
// it); amplitudes are tenths of a millivolt, positive upward.
//
// Every line stays over the complex: time lines between its first and last sample, level lines
// inside the image, so an index read from a line always lies inside the 500 samples.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "uPhoto.h"

namespace kv {

enum class TReviewLineKind { Level, Time };

struct TReviewPoint {
  int X = 0, Y = 0;
};

struct TReviewLine {
  TReviewPoint P1, P2;
  TReviewLineKind Kind = TReviewLineKind::Time;
  std::string Label;
  int Margin = 0;   // pixels kept free at the far end for the label
  bool Enabled = false;
  bool Green() const { return Kind == TReviewLineKind::Level; }
};

// The marker lines by index.
enum : int {
  kLineAmplP = 0, kLineAmplQ, kLineAmplR, kLineAmplS, kLineAmplT, kLineIsoline,
  kLinePOnset, kLinePEnd, kLineQRSOnset, kLineQEnd, kLineREnd, kLineJ, kLineI, kLineTEnd,
  kLineAmplR2, kLineAmplS2, kLineR2End, kLineS2End, kReviewLineCount
};

class TRecognReview {
 public:
  static constexpr int kComplexLength = 500;
  // Ctrl/Alt + arrows: J and I by 2 px (10 with Shift), the isoline by 1 px (5 with Shift).
  enum class TKey { Left, Right, Up, Down };

  // EAssertionFailed "Количество обследований недостаточно для работы формы!" for an empty list.
  // The list must outlive the review.
  explicit TRecognReview(TPhotoList& photos);

  TPhotoList& Photos() { return FPhotos; }
  const TEcgNature& Nature() const { return FNature; }
  int Lead() const { return FLead; }
  int Stage() const { return FStage; }
  const IPhoto& SelectedPhoto() const { return FPhotos.Get(FStage); }

  // The image the complex is laid out on (at least 40 x 90).
  void SetImageSize(int width, int height);
  int ImageWidth() const { return FWidth; }
  int ImageHeight() const { return FHeight; }

  // Selects a lead and a stage (-1 keeps the current one) and lays out its complex and lines.
  void Select(int lead, int stage);
  // The selected snapshot has an averaged complex (a snapshot that was not calculated has none:
  // nothing is shown and nothing moves).
  bool HasComplex() const { return !FCurve.empty(); }
  const std::vector<TReviewPoint>& Curve() const { return FCurve; }
  const std::array<TReviewLine, kReviewLineCount>& Lines() const { return FLines; }
  double XScale() const { return FXs; }
  double YScale() const { return FYs; }
  // The QRS letters of the selected lead.
  std::string QRSType() const;
  // "Распределение сегмента ST [отведение - %s]", "Усредненный комплекс [отведение - %s,
  // мощность %d Вт]".
  std::string ChartHeader() const;
  std::string ComplexHeader() const;

  // The developer switches of the wave lines (Q, R, S, T, R', S').
  void SetLineEnabled(int line, bool enabled);

  // ---- moving (each move writes the lines back into the snapshot) ----
  // The first enabled line within 3 px of the point (time lines by x, level lines by y), or -1.
  int HitLine(int x, int y) const;
  // Moves a line to the pointer: a time line to x, a level line to y; J takes I along and the
  // other way round. False when nothing moved.
  bool DragLine(int line, int x, int y);
  bool KeyMove(TKey key, bool shift);
  // A line moved (or the stages were normalised, or beats rechosen) since the review opened or
  // was last set back to automatic.
  bool HasChanges() const { return FChanged; }
  void MarkChanged();

  // Recalculates every snapshot keeping the chosen beats, marks the list modified and reselects.
  void ToAutomatic();
  // Forces AmplJ and AmplST of every later stage into the alarm corridor of the first stage placed
  // around its own values, 0.01 inside its borders (the middle of a corridor narrower than 0.02);
  // the J or I point moves to the sample of the complex nearest the new level. Returns the number
  // of values changed; each change is logged.
  int Normalize();

 private:
  void Prepare();
  void PlaceLines();
  void LinesToPhoto();
  // The image x of time t of the wave points (over the complex).
  int TimeX(const TWavePoints& p, float t) const;
  int CurveIndexOfX(int x) const;
  int MinCurveX() const;
  int MaxCurveX() const;
  void SetTimeLineX(int line, int x);
  void SetLevelLineY(int line, int y);
  bool MoveJI(int dx);
  bool MoveIsoline(int dy);

  TPhotoList& FPhotos;
  TEcgNature FNature;
  int FLead = 0, FStage = 0;
  int FWidth = 634, FHeight = 400;
  double FScale;  // millivolts per count
  std::vector<int16_t> FComplex;
  int FMin = 0, FMax = 0;
  double FXs = 1, FYs = 1;
  std::vector<TReviewPoint> FCurve;
  std::array<TReviewLine, kReviewLineCount> FLines{};
  bool FChanged = false;
};

}  // namespace kv
