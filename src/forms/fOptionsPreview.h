#pragma once
// The colour page's preview "Вид ЭКГ:": the background, the 1 mm and 5 mm grids, an initial and a
// current averaged complex of lead V5 with the ST area, values and alarm frame, all in the colours
// being edited, drawn by the same grid and complex painters as the examination windows.
#include <QWidget>
#include <array>

#include "kv_config.h"

namespace kv {

// 0x00BBGGRR <-> the toolkit's colour.
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

class TColorPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TColorPreview(QWidget* parent = nullptr);
  // The nine colours in the list order of the colour page.
  void SetColors(const std::array<TColor, 9>& colors);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<TColor, 9> FColors{};
};

}  // namespace kv
