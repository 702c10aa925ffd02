/*
 * Wraps the factory device searches for the settings window's background jobs. The
 * electrocardiograph search is passed straight through, while the ergometer search is logged and
 * turned into the two lines the window shows.
 */
#include "uDeviceSearch.h"

#include "kv_format.h"
#include "kv_log.h"
#include "uSerialEcgSource.h"

namespace kv {

TEcgSearchResult SearchEcgForOptions(const std::string& kind, const std::string& port,
                                     const std::atomic<bool>& cancel,
                                     const std::function<void(const std::string&)>& progress) {
  return TEcgSourceFactory::FindEcgDevice(kind, port, &cancel, progress);
}

TBicSearchResult SearchBicForOptions(int configuredType, const std::atomic<bool>& cancel,
                                     const std::function<void(const std::string&)>& progress) {
  TBicSearchResult r;
  r.nameLine = "Велоэргометр не обнаружен";
  LogI("Поиск велоэргометра..", TLogCategory::CORE);
  try {
    r.found = TBicControlFactory::FindBicControl(configuredType, &cancel, progress);
  } catch (const std::exception& e) {
    LogException("Поиск велоэргометра", e, TLogCategory::CORE);
    // The result is reset to a default one, so a std::exception does not reach the job's thread,
    // where nothing catches it.
    r.found = {};
  }
  if (r.found.found) {
    r.nameLine = r.found.message;
    // The device as the system names it; "COMn" is only the program's number for it.
    const std::string path = TSerialEcgSourceBase::ResolvePortName(r.found.portName);
    // When the system name cannot be resolved (empty), the port name from the search is shown, and
    // the log always gets that raw name.
    r.stateLine = Format("Порт подключения [%s]", (path.empty() ? r.found.portName : path).c_str());
    LogIF(TLogCategory::CORE, "Обнаружен велоэргометр [%s], порт подключения [%s]", r.found.message.c_str(),
          r.found.portName.c_str());
  } else {
    LogW(r.nameLine, TLogCategory::CORE);
  }
  return r;
}

}  // namespace kv
