#pragma once
// The process-wide objects: exception handler, configuration and log. They live from
// CreateGlobalObjects to DestroyGlobalObjects.
namespace kv {

// Installs the exception handler, creates and loads the configuration, creates and opens the log.
// A log that cannot be opened raises its exception after undoing what was created.
void CreateGlobalObjects();
// Stops the recordings still running and the background writer (everything queued is stored),
// closes the main thread's database connection and the database engine, destroys the log (its
// writer finishes first), saves and destroys the configuration and removes the exception handler.
// Safe to call when creation stopped half-way.
void DestroyGlobalObjects();

}  // namespace kv
