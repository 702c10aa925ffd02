#pragma once
// The presence test the live examination runs before an examination and after the watchdog
// stopped a silent source.
#include <string>

#include "uEcgSource.h"

namespace kv {

// Disconnects, connects to the port and asks for the password. Raises TEcgSourceException
// "Электрокардиограф [<name>] на порту [<port>] не обнаружен. ..." when the source does not
// connect or the password request fails.
void TestEcgSourcePresence(TEcgSource& source, const std::string& port);

}  // namespace kv
