#pragma once
// Where the program lives: its INI, log, pattern file and templates sit beside it.
#include <string>

namespace kv {

// Full name of the running program file ("/opt/kalvo/bin/kalvo").
std::string GetProgramFileName();
// The program's folder with a trailing '/'.
std::string GetProgramPath();
// The program's file name with its extension replaced by ext (ext includes the dot).
std::string ProgramFileWithExt(const std::string& ext);

// Tests and tools may run the foundation as if it were another program file; an empty name
// goes back to the real one.
void SetProgramFileNameOverride(const std::string& fileName);

}  // namespace kv
