#pragma once
// Progress of a long model operation, shown by whatever the caller provides (the progress window of
// the examination windows, a line on a terminal). The model works the same without one.
#include <string>

namespace kv {

class IProgress {
 public:
  virtual ~IProgress() = default;
  // The operation starts: its text and the fraction done (0..1, may pass 1 on the last step).
  virtual void Start(const std::string& text, double fraction) = 0;
  virtual void Update(const std::string& text, double fraction) = 0;
  // The operation ended, also after a failure.
  virtual void Finish() = 0;
};

}  // namespace kv
