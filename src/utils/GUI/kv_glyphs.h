#pragma once
// Pictures drawn by the program itself for icons and buttons.
#include <QPixmap>

namespace kv {

// A square of white paper with the pink grid of ECG paper every `step` pixels.
QPixmap EcgPaperPixmap(int size, int step, qreal lineWidth);

}  // namespace kv
