#pragma once
// A connection to a server's service manager (backup, restore, validation, properties).
#include <functional>
#include <string>

#include "fbClient.h"

namespace kv {

class TFbService {
 public:
  // server empty: the engine on this computer (embedded); otherwise "host" or "host/port".
  TFbService(const std::string& server, const std::string& user, const std::string& password);
  ~TFbService();
  TFbService(const TFbService&) = delete;
  TFbService& operator=(const TFbService&) = delete;

  // Starts an action described by a services parameter block (built by the caller).
  void Start(fb::TXpb& spb);
  // Reads the action's output line by line until it ends; each line goes to onLine (when given).
  // Without onLine the output is still drained, so the action has finished on return.
  void ReadToEnd(const std::function<void(const std::string&)>& onLine);
  // Waits until the server reports the action no longer running.
  void WaitUntilStopped();

 private:
  Firebird::IService* FSvc = nullptr;
};

// Splits a location (without "localhost:") into the server part and the file; a drive path such as
// C:\x.fdb has no server part.
void SplitLocation(const std::string& location, std::string& server, std::string& file);

}  // namespace kv
