#pragma once
// Pictures of the windows for the gallery: with KALVO_SCREENSHOTS=DIR set, a window is saved as
// DIR/<name>.png; without it nothing is saved. Either way the window is checked for English words.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "russian_testing.h"

namespace kv::testing {

inline bool SaveScreenshot(QWidget* window, const std::string& name) {
  ExpectRussian(window, name);
  const char* dir = std::getenv("KALVO_SCREENSHOTS");
  if (dir == nullptr || *dir == 0 || window == nullptr) return false;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  if (!window->isVisible()) window->show();
  window->raise();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QPixmap pm = window->grab();
  return pm.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png"), "PNG");
}

}  // namespace kv::testing
