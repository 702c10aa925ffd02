#pragma once
// Shared by the electrocardiograph tests: the simulator program run as a child process, a
// recording whose rows can be told apart, and a callback that collects the delivered blocks.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "kv_types.h"

namespace kv::testing {

// kalvo-devsim started with the arguments; the constructor waits (up to 10 s) for the first line
// it prints and throws when none comes. The destructor ends it with SIGTERM.
class TDevsim {
 public:
  explicit TDevsim(const std::vector<std::string>& args);
  ~TDevsim();
  TDevsim(const TDevsim&) = delete;
  TDevsim& operator=(const TDevsim&) = delete;

  // The first line, e.g. "serial /dev/pts/3".
  const std::string& ReadyLine() const { return FReadyLine; }
  // The second word of the ready line (the serial device path).
  std::string Path() const;
  // Sends SIGTERM and waits; the exit status as waitpid gives it.
  int Terminate();

 private:
  pid_t FPid = -1;
  int FOut = -1;
  std::string FReadyLine;
  int FStatus = 0;
};

// A 15,000-row, 12-column recording: lead I of row r is r - 7500 (so it names the row), lead k
// is ((r + 1000 k) mod 15000) - 7500. With magicRow, row kMagicRow holds lead I 17494 and lead
// III -460 instead, which the serial device sends as the bytes AA BB CC inside a frame.
constexpr int kRecordingRows = 15000;
constexpr int kMagicRow = 300;
TSmintM MakeRecording(int rows = kRecordingRows, int leads = 12, bool magicRow = false);
void WriteRecording(const std::string& file, const TSmintM& data);
// The row whose lead I value is this; -1 when none.
int RowOfLeadI(const TSmintM& data, int16_t value);

// Collects the blocks delivered to the callback.
class TBlockSink {
 public:
  static void Callback(void* context, const TSmintM& block);
  // Waits until at least `count` blocks arrived in total; false after the timeout.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout);
  size_t Count();
  std::vector<TSmintM> Blocks();
  void Clear();

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  std::vector<TSmintM> FBlocks;
};

// Waits until the condition holds, checking every 20 ms; false after the timeout.
template <class TCond>
bool WaitUntil(TCond cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kv::testing
