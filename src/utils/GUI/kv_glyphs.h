#pragma once
// Pictures drawn by the program itself for icons and buttons.
#include <QPixmap>

namespace kv {

// A square of white paper with the pink grid of ECG paper every `step` pixels.
QPixmap EcgPaperPixmap(int size, int step, qreal lineWidth);
// The padlock of locked examinations, size pixels square.
QPixmap LockPixmap(int size);

}  // namespace kv
