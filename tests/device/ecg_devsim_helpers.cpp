#include "ecg_devsim_helpers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace kv::testing {

TDevsim::TDevsim(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {KALVO_DEVSIM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The char pointers point into argv's strings, so argv must live until execv.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  FPid = fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    // A program that takes its termination signals on a thread of its own has them blocked;
    // the simulator must get them.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    // The child's stdout becomes the pipe's write end, which is how the ready line reaches the
    // parent.
    dup2(pipeFds[1], STDOUT_FILENO);
    // Nothing else of the test goes with it: an open database file would keep its locks in the
    // simulator, and the test's own engine could not open that file again.
    close_range(3, ~0U, 0);
    // execv returns only on failure; _exit(127) then ends the child without running the parent's
    // exit handlers or flushing its copied buffers.
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // The parent closes its write end so read sees end of file if the child exits before a full
  // line.
  close(pipeFds[1]);
  FOut = pipeFds[0];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c = 0;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{FOut, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is rechecked even while the child is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    if (read(FOut, &c, 1) != 1) break;
    if (c == '\n') return;
    FReadyLine.push_back(c);
  }
  Terminate();
  // The child is stopped before throwing, so no simulator outlives a failed constructor.
  throw std::runtime_error("kalvo-devsim did not get ready: [" + FReadyLine + "]");
}

TDevsim::~TDevsim() {
  Terminate();
  if (FOut >= 0) close(FOut);
}

int TDevsim::Terminate() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    // FPid is reset so a second call, such as the destructor after an explicit Terminate, sends no
    // signal and returns the saved status.
    waitpid(FPid, &FStatus, 0);
    FPid = -1;
  }
  return FStatus;
}

std::string TDevsim::Path() const {
  const auto space = FReadyLine.find(' ');
  // A ready line "x /dev/pts/5" gives "/dev/pts/5"; a line without a space gives an empty path.
  return space == std::string::npos ? std::string() : FReadyLine.substr(space + 1);
}

TSmintM MakeRecording(int rows, int leads, bool magicRow) {
  TSmintM data(static_cast<size_t>(leads), TSmintV(static_cast<size_t>(rows)));
  for (int lead = 0; lead < leads; ++lead) {
    for (int r = 0; r < rows; ++r) data[lead][r] = static_cast<int16_t>((r + 1000 * lead) % 15000 - 7500);
  }
  // The magic values go in only when the matrix has that row and lead III; they replace the ramp
  // there.
  if (magicRow && rows > kMagicRow && leads > leadIII) {
    data[leadI][kMagicRow] = 17494;    // the device sends -17494: AA BB
    data[leadIII][kMagicRow] = -460;   // the device sends 460: CC 01
  }
  return data;
}

void WriteRecording(const std::string& file, const TSmintM& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Row-major with CRLF line ends; data[0] is read, so at least one lead is required.
  for (size_t r = 0; r < data[0].size(); ++r) {
    for (size_t lead = 0; lead < data.size(); ++lead) out << (lead ? ";" : "") << data[lead][r];
    out << "\r\n";
  }
}

int RowOfLeadI(const TSmintM& data, int16_t value) {
  if (value == 17494) return kMagicRow;
  const int r = value + 7500;
  return r >= 0 && r < static_cast<int>(data[0].size()) && data[leadI][r] == value ? r : -1;
}

void TBlockSink::Callback(void* context, const TSmintM& block) {
  auto* self = static_cast<TBlockSink*>(context);
  {
    std::lock_guard lock(self->FLock);
    self->FBlocks.push_back(block);
  }
  // Notified after the lock is released; WaitFor's predicate rechecks the count, so a spurious
  // wake does no harm.
  self->FCond.notify_all();
}

bool TBlockSink::WaitFor(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(FLock);
  return FCond.wait_for(lock, timeout, [&] { return FBlocks.size() >= count; });
}

size_t TBlockSink::Count() {
  std::lock_guard lock(FLock);
  return FBlocks.size();
}

std::vector<TSmintM> TBlockSink::Blocks() {
  std::lock_guard lock(FLock);
  // Returns a copy, so the caller can inspect it while the callback keeps appending.
  return FBlocks;
}

void TBlockSink::Clear() {
  std::lock_guard lock(FLock);
  FBlocks.clear();
}

}  // namespace kv::testing
