#pragma once
// Long work of a window (export and import of exchange packages) on a thread of its own while the
// progress window shows; the window thread keeps running its event loop, so the program stays
// responsive, and the progress the work reports is shown as it comes.
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace kv {

// What the work aside tells the window, and the window's cancel for the work.
struct TAsideState {
  std::mutex Lock;
  std::string Note;
  int Value = 0;
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Done{false};

  void Set(const std::string& note, int value) {
    std::lock_guard g(Lock);
    Note = note;
    Value = value;
  }
};

// Runs work on a thread of its own while the progress window shows (application-modal, so the
// windows below wait); returns once the work has ended and rethrows its failure. The window's cancel
// button (shown only when the work can stop early) sets the state's flag.
void RunWithProgressAside(QWidget* parent, const std::string& note, bool cancellable,
                          const std::function<void(TAsideState&)>& work);

}  // namespace kv
