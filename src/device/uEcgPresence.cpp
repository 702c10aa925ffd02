/*
 * Tests presence by reconnecting from scratch (disconnect, then connect) and asking for the
 * password; when either fails, it throws TEcgSourceException naming the source and its reported
 * port, or the requested port when it reports none.
 */
#include "uEcgPresence.h"

#include "kv_format.h"

namespace kv {

void TestEcgSourcePresence(TEcgSource& source, const std::string& port) {
  source.Disconnect();
  source.Connect(port);
  std::string password;
  if (source.IsConnected() && source.GetPassword(password)) return;
  std::string name, shownPort;
  source.GetName(name);
  source.GetPort(shownPort);
  if (shownPort.empty()) shownPort = port;
  throw TEcgSourceException(Format(
      "Электрокардиограф [%s] на порту [%s] не обнаружен. Убедитесь, что устройство подключено. Если "
      "подключено, то возможно зависло - не останавливая обследование, отключите устройство на пару "
      "секунд и включите снова.",
      name.c_str(), shownPort.c_str()));
}

}  // namespace kv
