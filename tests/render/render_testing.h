#pragma once
// Pixel counting and the screenshot gallery of the drawing tests.
#include <QDir>
#include <QImage>
#include <cstdlib>
#include <string>

#include "kv_gtypes.h"

namespace kv::testing {

// Pixels of one colour inside a rectangle (the whole image by default).
inline int CountColor(const QImage& img, kv::TColor color, QRect r = {}) {
  if (r.isNull()) r = img.rect();
  const QRgb c = kv::BgrToColor(color).rgb();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (img.pixel(x, y) | 0xFF000000u) == (c | 0xFF000000u) ? 1 : 0;
  return n;
}

// The columns (or rows) holding at least one pixel other than the background.
struct TInk {
  int Left = -1, Right = -1, Top = -1, Bottom = -1;
};
inline TInk InkExtent(const QImage& img, QRgb background, QRect r = {}) {
  if (r.isNull()) r = img.rect();
  TInk ink;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      if ((img.pixel(x, y) | 0xFF000000u) == (background | 0xFF000000u)) continue;
      if (ink.Left < 0 || x < ink.Left) ink.Left = x;
      if (x > ink.Right) ink.Right = x;
      if (ink.Top < 0 || y < ink.Top) ink.Top = y;
      if (y > ink.Bottom) ink.Bottom = y;
    }
  return ink;
}

// Saves the picture as DIR/name.png when KALVO_SCREENSHOTS=DIR is set.
inline void SaveScreenshot(const QImage& img, const std::string& name) {
  const char* dir = std::getenv("KALVO_SCREENSHOTS");
  if (!dir || !*dir) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  img.save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace kv::testing
