#pragma once
// The one failure model of the program: exceptions carrying a message.
// EAbort is the silent abort: it cancels an action and is never shown to the user.
#include <stdexcept>
#include <string>

namespace kv {

class EKvException : public std::runtime_error {
public:
  explicit EKvException(const std::string& message) : std::runtime_error(message) {}
  // Name of the exception class as written in exception reports.
  virtual const char* ClassName() const noexcept { return "EKvException"; }
};

// Silent abort: callers that catch it end their action without any message.
class EAbort : public EKvException {
public:
  EAbort() : EKvException("Operation aborted") {}
  explicit EAbort(const std::string& message) : EKvException(message) {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

// Conversion of text to a number or of a hex list to bytes failed.
class EConvertError : public EKvException {
public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// Input/output failure with the system error code.
class EInOutError : public EKvException {
public:
  EInOutError(const std::string& message, int errorCode) : EKvException(message), FErrorCode(errorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EInOutError"; }

private:
  int FErrorCode;
};

// A programming error found at run time: the message names the source unit and the line.
class EAssertionFailed : public EKvException {
public:
  EAssertionFailed(const std::string& message, const std::string& unit, int line)
      : EKvException(message + " (" + unit + ", line " + std::to_string(line) + ")") {}
  const char* ClassName() const noexcept override { return "EAssertionFailed"; }
};

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace kv
