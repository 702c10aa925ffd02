/*
 * Wraps one ergometer simulator run: the constructor starts it with a status file and a control
 * pipe in the object's own temporary folder, Status rereads that file on each call so it sees the
 * latest write, Command writes lines into the pipe, and WaitStatus polls Status until the value
 * matches.
 */
#include "bic_devsim_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace kv::testing {

TBicDevsim::TBicDevsim(int version, const std::vector<std::string>& extra) {
  // "bic1" or "bic2" picks the protocol; the caller's extra options follow the two paths.
  std::vector<std::string> args = {"bic" + std::to_string(version), "--status", FDir.File("status"), "--control",
                                   FDir.File("control")};
  args.insert(args.end(), extra.begin(), extra.end());
  FSim = std::make_unique<TDevsim>(args);
}

std::string TBicDevsim::Status(const std::string& key) const {
  std::ifstream in(FDir.File("status"));
  for (std::string line; std::getline(in, line);) {
    // Matching "key=" keeps a key from matching a longer one it prefixes, such as "step" against
    // "steps_up"; the first matching line wins.
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

int TBicDevsim::StatusInt(const std::string& key) const {
  const std::string v = Status(key);
  // -1 stands for a missing key; a non-numeric value makes std::stoi throw.
  return v.empty() ? -1 : std::stoi(v);
}

void TBicDevsim::Command(const std::string& line) const {
  // O_NONBLOCK makes open fail at once instead of blocking when no reader holds the pipe.
  const int fd = open(FDir.File("control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the simulator's control pipe does not open");
  const std::string text = line + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) throw std::runtime_error("the command did not reach the simulator");
}

bool TBicDevsim::WaitStatus(const std::string& key, const std::string& value, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Status(key) == value; }, timeout);
}

}  // namespace kv::testing
