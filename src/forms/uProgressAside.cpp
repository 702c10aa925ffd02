/*
 * Runs the work on a std::thread while a 30 ms timer in a local event loop copies the shared note
 * and value into the progress window and passes on its cancel request.
 */
#include "uProgressAside.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <thread>

#include "kv_progress.h"

namespace kv {

void RunWithProgressAside(QWidget* parent, const std::string& note, bool cancellable,
                          const std::function<void(TAsideState&)>& work) {
  TAsideState state;
  state.Set(note, 0);
  TProgressF progress(parent);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.SetCancelVisible(cancellable);
  progress.SetNote(QString::fromStdString(note));
  progress.show();
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work(state);
    } catch (...) {
      // The failure is kept and rethrown on the calling thread after the join.
      error = std::current_exception();
    }
    state.Done = true;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(30);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    {
      std::lock_guard g(state.Lock);
      progress.SetNote(QString::fromStdString(state.Note));
      progress.SetValue(state.Value);
    }
    if (progress.CancelRequested()) state.Cancel = true;
    // Done is set only after the work returns or throws, so the loop quits only then.
    if (state.Done) loop.quit();
  });
  poll.start();
  loop.exec();
  worker.join();
  progress.hide();
  if (error) std::rethrow_exception(error);
}

}  // namespace kv
