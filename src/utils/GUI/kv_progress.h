#pragma once
// The progress window of long operations ("Выполнение длительной операции"). Show and Hide
// nest; UpdateProgress raises the silent abort when the user asked to cancel.
#include <QDialog>
#include <QPointer>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv {

class TProgressF : public QDialog {
  Q_OBJECT
public:
  explicit TProgressF(QWidget* parent = nullptr);
  void SetNote(const QString& note);
  void SetValue(int value);
  QString Note() const;
  int Value() const;
  bool CancelRequested() const { return FCancel; }
  void ResetCancel() { FCancel = false; }
  void SetCancelVisible(bool visible);
  // Escape or the cancel button: the running operation is asked to stop.
  void reject() override;

private:
  QLabel* FNote;
  QProgressBar* FBar;
  QPushButton* FCancelBtn;
  bool FCancel = false;
};

class TProgressWrap {
public:
  explicit TProgressWrap(QWidget* parent = nullptr);
  ~TProgressWrap();
  TProgressWrap(const TProgressWrap&) = delete;
  TProgressWrap& operator=(const TProgressWrap&) = delete;

  void Show();
  void Hide();
  // Sets the note and the value (0..100), shows the window if hidden and repaints it;
  // raises EAbort when the cancel flag of the window is set.
  void UpdateProgress(const std::string& note, int value);
  bool IsShown() const;
  TProgressF* Window() const { return FForm; }

private:
  QPointer<TProgressF> FForm;  // null once a parent window has destroyed it
  int FShowCount = 0;
};

}  // namespace kv
