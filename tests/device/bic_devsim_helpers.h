#pragma once
// The ergometer simulator for the ergometer tests: "kalvo-devsim bic1|bic2" with its status file
// and its control pipe in a folder of its own.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"

namespace kv::testing {

class TBicDevsim {
 public:
  // Starts the ergometer of protocol version 1 or 2 with the extra options.
  explicit TBicDevsim(int version, const std::vector<std::string>& extra = {});

  // The pseudo-terminal the ergometer is on.
  std::string Path() const { return FSim->Path(); }
  // A value of the status file; empty when the key is missing.
  std::string Status(const std::string& key) const;
  int StatusInt(const std::string& key) const;
  // Sends one command line over the control pipe (processed a moment later).
  void Command(const std::string& line) const;
  // Waits until the status shows the value; false after the timeout.
  bool WaitStatus(const std::string& key, const std::string& value,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  TTempDir FDir;
  std::unique_ptr<TDevsim> FSim;
};

}  // namespace kv::testing
