#pragma once
// The program's entry: start-up, the main window's message loop and the shut-down.
namespace kv {

// Returns the process exit code.
int RunKalvo(int argc, char** argv);

}  // namespace kv
