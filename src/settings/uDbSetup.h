#pragma once
// The database page's procedures below the window: creating a new database file without
// destroying data by accident, and the restore of the maintenance window with its safety copy.
#include <string>

#include "dbConnString.h"
#include "kvDb.h"

namespace kv {

// True when the two names lead to the same file (links and relative parts resolved); names that
// cannot be resolved are compared as absolute paths.
bool SameDatabaseFile(const std::string& a, const std::string& b);

// The file of the main thread's connection while it is connected; empty otherwise.
std::string OpenDatabaseFile();

enum class TNewDbTarget {
  Free,        // no such file: create it
  Exists,      // a file of that name exists: replace it only when the user agrees
  OpenDatabase // the database the program works on: refused
};
TNewDbTarget CheckNewDatabaseTarget(const std::string& fileName);

// Creates a database under the connection string's server, user and protocol with the given file
// name. An existing local file (the user agreed) is kept aside and put back when the creation
// fails. Raises on failure; the open database is refused with EKvException.
void CreateNewDatabase(const TFbConnString& conn, const std::string& fileName);

// A restore resolved on the window thread: the target made absolute, and whether it is the database
// the program has open (its connection must then be closed while the work runs).
struct TRestorePlan {
  std::string Archive;
  std::string Target;
  bool IntoOpen = false;
};
TRestorePlan PlanRestore(const std::string& archive, const std::string& target);
// The restore itself, on any thread, with the lines of the restore window: a target that exists is
// kept aside and put back when the restore fails ("База данных была возвращена в исходное
// состояние"). The connection of a restore into the open database must be closed by the caller.
void RunRestore(const TRestorePlan& plan, const TServiceNotify& notify);

// The lines of the restore window, in order, through notify; archive into target.
// Into the open database: the connection is closed, the file kept aside, the restore run, the
// connection reopened; on a failure the file is put back, the connection reopened, "База данных
// была возвращена в исходное состояние" written and the error passed on. Into another existing
// file: the same safety copy without touching the connection.
void RestoreToFile(const std::string& archive, const std::string& target, const TServiceNotify& notify);

}  // namespace kv
