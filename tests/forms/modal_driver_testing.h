#pragma once
// Drives the modal boxes and dialogs a window opens while a test clicks through it: each box that
// comes up is handed to the next handler in line (or, without one, a message box is answered with
// its default button), and the texts of the message boxes are kept.
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "screenshot_testing.h"

namespace kv::testing {

class TModalDriver {
 public:
  // Returns true when it dealt with the window; false leaves it for a later look.
  using THandler = std::function<bool(QWidget* modal)>;

  TModalDriver() {
    FTimer.setInterval(30);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
  }

  // The next modal window the handler accepts is given to it.
  void Then(THandler h) { FHandlers.push_back(std::move(h)); }
  // Answers the next message box with this button.
  void ThenAnswer(QMessageBox::StandardButton button) {
    Then([button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) return false;
      Answer(box, button);
      return true;
    });
  }
  // Answers the next file dialog with this file (or folder).
  void ThenFile(const std::string& file) {
    Then([file](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (d == nullptr) return false;
      const QString name = QString::fromStdString(file);
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (d->fileMode() == QFileDialog::Directory) {
        d->setDirectory(name);
      } else if (edit != nullptr) {
        // Typed as a user would: selectFile leaves the name field alone while it has the focus,
        // and the dialog would then take its folder for the answer and stay open.
        edit->setText(name);
      } else {
        d->selectFile(name);
      }
      // The dialog's own accept (protected in the class), from the event loop: it may ask whether
      // to replace an existing file, and that box needs the driver's next ticks.
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
      return true;
    });
  }
  void ThenColor(const QColor& c) {
    Then([c](QWidget* w) {
      auto* d = qobject_cast<QColorDialog*>(w);
      if (d == nullptr) return false;
      d->setCurrentColor(c);
      static_cast<QDialog*>(d)->accept();  // the dialog's own accept, protected in the class
      return true;
    });
  }

  // The texts of the message boxes seen, in order.
  const std::vector<std::string>& Texts() const { return FTexts; }
  bool Pending() const { return !FHandlers.empty(); }

 private:
  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    if (w != FLastChecked) {
      FLastChecked = w;
      ExpectRussian(w, w->metaObject()->className());
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box != FLastBox) {
      FLastBox = box;
      FTexts.push_back(box->text().toStdString());
    }
    if (!FHandlers.empty() && FHandlers.front()(w)) {
      FHandlers.pop_front();
      return;
    }
    // A box nobody waits for: yes, else its default.
    if (box != nullptr) Answer(box, box->button(QMessageBox::Yes) != nullptr ? QMessageBox::Yes : QMessageBox::Ok);
  }
  // Clicks the button, as a user would: Qt's own boxes (the file dialog's "replace?") read the
  // button clicked, not the result code.
  static void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    if (QAbstractButton* b = box->button(button)) {
      b->click();
    } else {
      box->done(button);
    }
  }

  QTimer FTimer;
  std::deque<THandler> FHandlers;
  QPointer<QMessageBox> FLastBox;
  QPointer<QWidget> FLastChecked;
  std::vector<std::string> FTexts;
};

// Processes events until the condition holds; false after the timeout.
template <class TCond>
bool PumpUntil(TCond cond, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}


}  // namespace kv::testing
