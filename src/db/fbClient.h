#pragma once
// The thin layer over the Firebird client library (its object interface): the library's entry
// objects, status checking that turns errors into exceptions, parameter blocks and the conversion
// of the server's date-time to ours. Everything above talks to the server through this layer.
#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kv_exceptions.h"

namespace kv {

// A failure reported by the database server or its client library (or a misuse of this layer).
// The message is the server's own text; Code is its first error code (0 when not from the server).
class EKvDatabase : public EKvException {
 public:
  explicit EKvDatabase(const std::string& message, intptr_t code = 0)
      : EKvException(message), FCode(code) {}
  intptr_t Code() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "EKvDatabase"; }

 private:
  intptr_t FCode;
};

namespace fb {

// The client library's entry points (valid for the whole run).
Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// Ends the client library and the engine inside this process in order, waiting for their threads
// (services still finishing among them). Called once at the end of a program; never throws.
void Shutdown() noexcept;

// A status vector for one or more calls; Check raises EKvDatabase when a call reported an error.
class TStatus {
 public:
  TStatus();
  ~TStatus();
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;

  Firebird::CheckStatusWrapper* W() { return &FWrap; }
  bool Failed() const { return (FWrap.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
  // The formatted error text of the last failed call.
  std::string Text() const;
  intptr_t Code() const;
  void Check();
  void Clear() { FWrap.init(); }

 private:
  Firebird::IStatus* FStatus;
  Firebird::CheckStatusWrapper FWrap;
};

// Parameter block (database, transaction, blob or services) built tag by tag.
class TXpb {
 public:
  explicit TXpb(unsigned kind);
  ~TXpb();
  TXpb(const TXpb&) = delete;
  TXpb& operator=(const TXpb&) = delete;

  TXpb& Tag(unsigned char tag);
  TXpb& Int(unsigned char tag, int value);
  TXpb& Str(unsigned char tag, const std::string& value);
  TXpb& Bytes(unsigned char tag, const void* data, unsigned length);
  const unsigned char* Buffer();
  unsigned Length();

 private:
  Firebird::IXpbBuilder* FBuilder;
};

// The server's timestamp (days from 17.11.1858, time of day in 1/10000 s) to and from our
// date-time (days from 30.12.1899, the fraction being the time of day). Times are rounded to the
// nearest 1/10000 s.
double FromIscTimestamp(int32_t date, uint32_t time);
void ToIscTimestamp(double value, int32_t& date, uint32_t& time);

}  // namespace fb
}  // namespace kv
