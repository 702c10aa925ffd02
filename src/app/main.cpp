/*
 * Passes the command line to kv::RunKalvo and returns its result as the process exit code.
 */
#include "kv_startup.h"

int main(int argc, char** argv) { return kv::RunKalvo(argc, argv); }
