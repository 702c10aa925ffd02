#pragma once
// Driving modal windows from a test: the action runs once the next modal window (a message box or
// a dialog) is up, inside its own event loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "russian_testing.h"

namespace kv::testing {

// Runs action(window) once on the next modal window other than the one active when it was made;
// it is looked for every 20 ms for up to 10 s, and no longer once this object is gone.
class TOnModal {
 public:
  explicit TOnModal(std::function<void(QWidget*)> action) : FState(std::make_shared<TState>()) {
    FState->Before = QApplication::activeModalWidget();
    FState->Action = std::move(action);
    FState->Clock.start();
    Schedule(FState);
  }
  ~TOnModal() { FState->Cancelled = true; }
  TOnModal(const TOnModal&) = delete;
  TOnModal& operator=(const TOnModal&) = delete;
  bool Done() const { return FState->Done; }

 private:
  struct TState {
    QPointer<QWidget> Before;
    std::function<void(QWidget*)> Action;
    QElapsedTimer Clock;
    bool Cancelled = false, Done = false;
  };
  static void Schedule(std::shared_ptr<TState> st) {
    QTimer::singleShot(20, [st] {
      if (st->Cancelled || st->Done) return;
      QWidget* w = QApplication::activeModalWidget();
      if (w != nullptr && w != st->Before && w->isVisible()) {
        st->Done = true;
        ExpectRussian(w, w->metaObject()->className());
        st->Action(w);
        return;
      }
      if (st->Clock.elapsed() < 10000) Schedule(st);
    });
  }
  std::shared_ptr<TState> FState;
};

// Answers the next message box with a button; its text goes to *text.
inline std::unique_ptr<TOnModal> AnswerBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
  return std::make_unique<TOnModal>([button, text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) return;
    if (text) *text = box->text().toStdString();
    if (QAbstractButton* b = box->button(button)) b->click();
  });
}

// Types a text key by key (any letters, unlike QTest::keyClicks).
inline void TypeText(QWidget* w, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Lets queued events run for a while.
inline void Spin(int ms = 50) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Lets queued events run until cond holds; false after the timeout.
template <class TCond>
bool SpinUntil(TCond cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    Spin(50);
  }
  return true;
}

}  // namespace kv::testing
