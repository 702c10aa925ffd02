#pragma once
// Short notices that never cover the ECG: a window with a notice line (a status bar named
// "sbNotices") shows them there; elsewhere a small frameless banner at the bottom of the active
// window shows them, fades in and closes itself after the requested time. A progress notice stays
// until the work it announces has ended.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <string>

class QLabel;

namespace kv {

class TSimpleCaptionF : public QWidget {
  Q_OBJECT
public:
  // kind: 0 "Kalvo", 1 "Информация", 2 "Замечание", 3 "Ошибка!" (the banner's accessible title).
  // durationMs < 0: until Finish(). Returns the banner; it deletes itself when it closes.
  static TSimpleCaptionF* Execute(const std::string& text, int kind, int durationMs);
  // The notice in owner's notice line when it has one (owner: the active window when null), else a
  // banner. Returns the banner, or null when the notice line took the text.
  static TSimpleCaptionF* Notify(const std::string& text, int durationMs, QWidget* owner = nullptr);

  static QString CaptionForKind(int kind);
  int Opacity() const { return FOpacity; }
  // The announced work has ended: the banner closes now.
  void Finish();

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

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
