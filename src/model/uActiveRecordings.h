#pragma once
// The recordings running in this process. Shut-down (the main window closed, a termination signal)
// must end them before the database engine and the log go: each one stops its source and storage
// and hands over what the storage still holds, then the background writer stores everything
// queued and ends. A live recording registers itself here for as long as it runs; the program's
// shut-down calls ShutDown first.
#include <functional>
#include <memory>
#include <string>

namespace kv {

class TBaseEcgStorage;

class TActiveRecordings {
 public:
  // Stops one recording and hands its last pieces to the writer. Runs on the user-interface thread.
  using TStop = std::function<void()>;

  // Ends the registration when destroyed (the recording ended normally; nothing is stopped then).
  class TRegistration {
   public:
    explicit TRegistration(int id) : FId(id) {}
    ~TRegistration();
    TRegistration(const TRegistration&) = delete;
    TRegistration& operator=(const TRegistration&) = delete;

   private:
    int FId;
  };

  [[nodiscard]] static std::unique_ptr<TRegistration> Add(std::string name, TStop stop);
  // The usual recording: stopSource (may be empty) ends the acquisition, then the storage stops
  // collecting and flushes what it has not saved yet through its save callback.
  [[nodiscard]] static std::unique_ptr<TRegistration> Add(std::string name, TBaseEcgStorage& storage,
                                                          std::function<void()> stopSource);
  static int Count();

  // Stops every registered recording, the newest first and each once (a failure is logged and the
  // others are stopped all the same), then closes the background writer, which stores what they
  // handed over. Returns how many entities the writer could not store. Never throws.
  static int ShutDown() noexcept;
};

}  // namespace kv
