#pragma once
// A small self-closing notice: shown at once, not modal, fades in and closes itself after
// the requested time. Each request makes a window of its own.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <string>

class QLabel;

namespace kv {

class TSimpleCaptionF : public QWidget {
  Q_OBJECT
public:
  // kind: 0 "Kalvo", 1 "Информация", 2 "Замечание", 3 "Ошибка!".
  // Returns the notice window; it deletes itself when it closes.
  static TSimpleCaptionF* Execute(const std::string& text, int kind, int durationMs);

  static QString CaptionForKind(int kind);
  int Opacity() const { return FOpacity; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  TSimpleCaptionF(const QString& text, int kind, int durationMs);
  void OnTick();

  QLabel* FLabel;
  QTimer FTimer;
  QElapsedTimer FCreated;
  int FDurationMs;
  int FOpacity = 100;
  bool FCanClose = false;
};

}  // namespace kv
