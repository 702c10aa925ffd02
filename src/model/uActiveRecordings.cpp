/*
 * Keeps a process-wide list of running recordings, each with a stop action, guarded by one mutex.
 * Add appends an entry with a fresh id and returns a registration whose destruction removes that
 * id. ShutDown drains the list newest first, calling each stop action, and then closes the
 * background writer.
 */
#include "uActiveRecordings.h"

#include <mutex>
#include <utility>
#include <vector>

#include "BackgrDbWriter.h"
#include "kv_log.h"
#include "uBaseEcgStorage.h"

namespace kv {
namespace {

struct TEntry {
  int Id = 0;
  std::string Name;
  TActiveRecordings::TStop Stop;
};

std::mutex gLock;
std::vector<TEntry> gEntries;
// Ids start at 1 and are never reused, so a late destructor cannot remove another recording's
// entry.
int gNextId = 1;

}  // namespace

TActiveRecordings::TRegistration::~TRegistration() {
  std::lock_guard lock(gLock);
  // Nothing is erased when ShutDown has already taken the entry.
  std::erase_if(gEntries, [this](const TEntry& e) { return e.Id == FId; });
}

std::unique_ptr<TActiveRecordings::TRegistration> TActiveRecordings::Add(std::string name, TStop stop) {
  std::lock_guard lock(gLock);
  const int id = gNextId++;
  gEntries.push_back({id, std::move(name), std::move(stop)});
  return std::make_unique<TRegistration>(id);
}

std::unique_ptr<TActiveRecordings::TRegistration> TActiveRecordings::Add(std::string name, TBaseEcgStorage& storage,
                                                                         std::function<void()> stopSource) {
  // storage is captured by reference, so it must outlive the registration. The source stops before
  // the storage, and the storage's unsaved data is flushed last.
  return Add(std::move(name), [&storage, stopSource = std::move(stopSource)] {
    if (stopSource) stopSource();
    storage.StopEcgCollecting();
    storage.FlushUnsavedData();
  });
}

int TActiveRecordings::Count() {
  std::lock_guard lock(gLock);
  return static_cast<int>(gEntries.size());
}

int TActiveRecordings::ShutDown() noexcept {
  for (;;) {
    TEntry entry;
    {
      std::lock_guard lock(gLock);
      if (gEntries.empty()) break;
      // The entry leaves the list under the lock, but its stop action runs without the lock. A
      // stop action can therefore destroy or add a registration without blocking on gLock.
      entry = std::move(gEntries.back());
      gEntries.pop_back();
    }
    LogIF(TLogCategory::CORE, "Завершение записи [%s] при закрытии программы", entry.Name.c_str());
    try {
      if (entry.Stop) entry.Stop();
    } catch (const std::exception& e) {
      LogException("Завершение записи [" + entry.Name + "]", e, TLogCategory::CORE);
    } catch (...) {
      LogE("Завершение записи [" + entry.Name + "]: unknown exception", TLogCategory::CORE);
    }
  }
  try {
    return TBackgrDbWrited::SureClosed();
  } catch (const std::exception& e) {
    LogException("TBackgrDbWrited.SureClosed", e, TLogCategory::DB);
    return -1;
  }
}

}  // namespace kv
