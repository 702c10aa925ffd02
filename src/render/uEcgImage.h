#pragma once
// The ECG image without a window: a main bitmap with three areas side by side (averaged-complex
// panel 100 mm, the ECG area, complex panel 60 mm), drawn at true paper size for the resolution it
// is given, and a second bitmap the size of the ECG area. The windows (frames) wrap it: they feed
// its size and mouse, and paint its main bitmap under its canvas lock.
//
// Locks: the image lock (ring, sweep, layout) is taken before the canvas lock (the main bitmap).
#include <QImage>
#include <QRegion>
#include <array>
#include <functional>
#include <mutex>
#include <string>

#include "kv_classes.h"
#include "kv_graphics.h"
#include "kv_gtypes.h"
#include "uExamModel.h"

namespace kv {

class TEcgImage {
 public:
  static constexpr int kMPanelMm = 100;  // averaged-complex panel
  static constexpr int kCPanelMm = 60;   // complex panel

  // dpi: the paint device's vertical resolution.
  explicit TEcgImage(double dpi = TScaleMan::kDefaultScreenDpi);
  virtual ~TEcgImage();
  TEcgImage(const TEcgImage&) = delete;
  TEcgImage& operator=(const TEcgImage&) = delete;

  // Leaves the old model's notifications, subscribes to the new one's and applies its settings.
  void AssignModel(TExamModel* model);
  TExamModel* GetModel() const { return FModel; }
  // The size of the whole picture (the frame's paint box); resets.
  void SetSize(int width, int height);
  void SetDpi(double dpi);
  void SetColors(const TEcgColors& c) { FColors = c; }
  void SetDrawOpts(const TEcgDrawOpts& o);
  // Called after the picture changed (the frame schedules a repaint).
  void SetRepaintHandler(std::function<void()> handler) { FRepaint = std::move(handler); }

  // Rectangles, lead centres and bitmap size.
  virtual void Reset();
  // Redraws the two complex panels from a reference and a current snapshot (either may be null).
  void DrawPicks(const IPhoto& reference, const IPhoto& current);
  void DrawEcgChannelLabels();
  void DrawEcgRepMarker();
  void ClearBmp(QImage& bmp, const TPxRect& rect) const;
  // origin: where bmp lies on the main bitmap (the grid counts from the main bitmap's origin).
  void DrawGrid(QImage& bmp, const TPxRect& rect, QPoint origin = {}) const;
  void SendRepaintMsg() const;
  // The part of the main bitmap changed since the last call (what a repaint has to copy).
  QRect TakeDirtyRect();

  // The paint handler's block transfer: f sees the main bitmap under the canvas lock.
  void Paint(const std::function<void(const QImage&)>& f) const;
  QImage Picture() const;  // a copy

  const TScaleMan& Scale() const { return FScale; }
  TPxRect EcgRect() const { return FEcgRect; }
  TPxRect MRect() const { return FMRect; }
  TPxRect CRect() const { return FCRect; }
  double LeadCenter(int lead) const { return FLeadCenters.at(static_cast<size_t>(lead)); }
  // The paper speed and gain written on the ECG area: "25 мм/с 10 мм/мВ".
  std::string ScaleText() const;
  // Millimetres per millivolt of a complex panel drawn at the given pixels per count.
  double PanelMmPerMv(float yScale) const;
  // The scale the averaged-complex panel was drawn at last, mm/mV (0: none drawn).
  double MPanelMmPerMv() const;
  int VisibleSamples() const;

  // What a mouse press means in the base frame.
  enum class EPress { None, StartDrag, LeadGroupEditor, LeadChooser, MLeadGroupEditor };
  EPress ClassifyPress(bool leftButton, int x, int y) const;

 protected:
  virtual void OnModelChanged();
  TExamGUIModel* Gui() const { return FModel ? &FModel->GetGUIModel() : nullptr; }
  bool IsLeadShown(int lead) const;
  int LeadCount() const;
  // The whole main bitmap filled; canvas lock held.
  void FillRectLocked(QImage& bmp, const TPxRect& rect, TColor color) const;
  void DrawPicksLocked(const IPhoto& reference, const IPhoto& current);
  // The lead names and the speed and gain, only inside clip when given; image and canvas locks held.
  void DrawLabelsLocked(const QRegion* clip = nullptr);
  std::string ScaleTextLocked() const;
  // The vertical scale (px per count) of a complex panel whose cells' width gives width and whose
  // complexes fit at most at fit: width when they fit, else a round gain below fit.
  float PanelScaleLocked(float fit, float width) const;
  void ResetLocked();
  // Canvas lock held.
  void MarkDirtyLocked(const QRect& r) { FDirty |= r; }

  // The view settings as of the last reset, taken on the user-interface thread under the image
  // lock: the draw thread reads these, never the view model itself.
  struct TView {
    bool Bound = false;
    TEcgNature Nature;
    uint8_t ExamType = 0;
    int32_t EcgViewIdx = 5;
    int32_t ComplexLead = 10;
    bool EcgOn = true, MOn = false, COn = false, Grid1mm = true, Grid5mm = true;
    std::array<bool, kLeadCount12> Shown{}, MShown{};
  };
  void CaptureViewLocked();

  mutable std::mutex FLock;     // image lock
  mutable std::mutex FBmpLock;  // canvas lock of the main bitmap
  QImage FMain, FEcgBmp;
  TScaleMan FScale;
  double FDpi;
  int FWidth = 0, FHeight = 0;
  TPxRect FEcgRect, FMRect, FCRect;
  std::array<double, kLeadCount12> FLeadCenters{};
  TExamModel* FModel = nullptr;
  TView FView;
  TEcgColors FColors;
  TEcgDrawOpts FOpts;
  TSTAlarmOpts FAlarmOpts;
  std::function<void()> FRepaint;
  QRect FDirty;  // under the canvas lock
  double FMPanelMmPerMv = 0;  // image lock
  int FLabelZone = 0;  // px from the ECG area's left edge that the labels take (image lock)
  // No ECG arrives: the panels show "—" for the current complexes and their ST (image lock).
  bool FSignalLost = false;
};

}  // namespace kv
