#include "kv_globals.h"

#include "fbClient.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_ehandler.h"
#include "kv_log.h"
#include "uActiveRecordings.h"

namespace kv {
namespace {

// Releases whatever exists; saves the configuration first when asked. The configuration is
// destroyed and the handler removed even when saving fails; the failure reaches the caller.
void Release(bool saveConfig) {
  // A recording still running stops and hands its last pieces to the background writer, which
  // stores them and ends: nothing may use the engine or the log after they are gone.
  TActiveRecordings::ShutDown();
  // The main thread's database connection next: closing it may still log.
  try {
    if (TKvDb::SearchThreadConn(false) != nullptr) TKvDb::DestroyThreadConn();
  } catch (const std::exception& e) {
    LogException("Закрытие подключения к базе данных", e, TLogCategory::DB);
  }
  fb::Shutdown();  // the embedded engine's threads end before the program does
  delete gFileLog;
  gFileLog = nullptr;
  struct Cleanup {
    ~Cleanup() {
      delete gKVConfig;
      gKVConfig = nullptr;
      TEHandler::UnpatchApplication();
    }
  } cleanup;
  // Saved after the log is gone, so nothing that Save does is logged.
  if (saveConfig && gKVConfig) gKVConfig->Save();
}

}  // namespace

void CreateGlobalObjects() {
  TEHandler::PatchApplication();
  try {
    gKVConfig = new TKVConfig();  // loads its fields (ReLoad) as it is created
    gFileLog = new TFileLog();
    gFileLog->Initialize();
    TKvDb::CreateThreadConn();  // opened by the main window
  } catch (...) {
    // Start-up stops here: nothing has run yet that the configuration file should keep.
    Release(false);
    throw;
  }
}

void DestroyGlobalObjects() { Release(true); }

}  // namespace kv
