#pragma once
// Averaged complexes drawn into a cell: the curves of one lead of one or two snapshots overlaid,
// the ST area between points J and I filled, the ST values written, an alarm frame.
#include <QPainter>
#include <string>
#include <vector>

#include "kv_gtypes.h"
#include "kv_types.h"
#include "uPhoto.h"
#include "uRecognTypes.h"

namespace kv {

// One averaged complex to draw.
struct TDrawDescript {
  TSmintV Values;  // the averaged complex of one lead (500 samples)
  TFRD Frd;        // the snapshot's recognition
  TColor LineColor = 0;
  TColor TextColor = 0;
  TColor FillColor = 16711808;
  TColor NameColor = 8388672;
  TPxRect Rect;
  int Min = 0, Max = 0;  // over all complexes drawn together
  float XScale = 0, YScale = 0;
  bool Alarm = false;
};

// The ST alarm of one lead: J and I of the current snapshot (minus the reference's when relative)
// against the configured limits.
bool CheckStAlarm(const TFRD& current, const TFRD* reference, int lead, const TSTAlarmOpts& opts, bool relative);

// Sample index in the complex of a point time (J, I), kept inside the complex whatever the
// recognition review did to the point.
int ComplexIndex(float pointTime, float centreTime);

class TCECGPainter {
 public:
  static constexpr int kComplexLen = 500;
  static constexpr int kMaxStPoints = 100;

  TCECGPainter(QPainter* canvas, int lead, std::string leadName, TColor backColor);

  void AddSource(const TDrawDescript& d) { FSources.push_back(d); }
  std::vector<TDrawDescript>& Sources() { return FSources; }
  void SetAlarmColor(TColor c) { FAlarmColor = c; }
  void SetShowStPointJ(bool on) { FShowStPointJ = on; }
  // The most pixels per count the curves may take (0: no limit besides the cells): several cells
  // drawn at one scale, so that their amplitudes compare.
  void SetMaxYScale(float scale) { FMaxYScale = scale; }
  // The pixels per count at which the complex stays inside its cell, the width's scale at most
  // (0 for a flat complex).
  static float FitYScale(const TDrawDescript& d, int lead);
  // Draws every source into its cell; nothing without a canvas or sources.
  void Draw();

 private:
  QPoint CurvePoint(const TDrawDescript& d, int k, int left, int yc) const;
  void DrawStArea(const TDrawDescript* first, const TDrawDescript& last);
  void DrawTexts(const TDrawDescript* first, const TDrawDescript& last);

  QPainter* FCanvas;
  int FLead;
  std::string FLeadName;
  TColor FBackColor;
  TColor FAlarmColor = 255;  // red
  bool FShowStPointJ = false;
  float FMaxYScale = 0;
  std::vector<TDrawDescript> FSources;
};

}  // namespace kv
