#include "uEcgSourceFactory.h"

#include <algorithm>
#include <cctype>

#include "kv_config.h"
#include "kv_format.h"
#include "kv_log.h"
#include "uFileEcgSource.h"
#include "uSerialEcgSource.h"
#include "uUSBEcgSource.h"

namespace kv {
namespace {

std::string TrimUpper(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out = text.substr(first, last - first + 1);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

bool AnswersPassword(TEcgSource& source) {
  std::string password;
  return source.IsConnected() && source.GetPassword(password);
}

// Searches one family of devices; on a find stores the port and the kind and connects.
std::unique_ptr<TEcgSource> FallBackTo(std::unique_ptr<TEcgSource> source, const char* kind) {
  std::vector<std::string> list;
  if (source->GetAvailableDevices(list) && !list.empty()) {
    if (gKVConfig) {
      gKVConfig->SetEcgPortName(list.front());
      gKVConfig->SetEcgSource(kind);
    }
    source->Connect(list.front());
  }
  return source;
}

}  // namespace

std::unique_ptr<TEcgSource> TEcgSourceFactory::CreateEcgSource() {
  return CreateEcgSource(gKVConfig ? gKVConfig->GetEcgSource() : std::string());
}

std::unique_ptr<TEcgSource> TEcgSourceFactory::CreateEcgSource(const std::string& kind) {
  const std::string k = TrimUpper(kind);
  if (k == kEcgKindSerialEmulation) return std::make_unique<TSerialEcgDeviceEmulatedSource>();
  if (k == kEcgKindUsb) return std::make_unique<TUSBEcgSource>();
  if (k == kEcgKindUsbEmulation) return std::make_unique<TUSBEcgEmulatedSource>();
  if (k == kEcgKindFile) return std::make_unique<TFileEcgSource>();
  return std::make_unique<TSerialEcgSource>();
}

TEcgSearchResult TEcgSourceFactory::SearchEcgDevice() {
  TEcgSearchResult result;
  result.nameLine = "Электрокардиограф не обнаружен";
  result.stateLine = "Тестирование завершено с ошибкой. Электрокардиограф не функционирует";
  try {
    LogI("Поиск электрокардиографа..", TLogCategory::CORE);
    std::unique_ptr<TEcgSource> source = CreateEcgSource();
    source->Connect(gKVConfig ? gKVConfig->GetEcgPortName() : std::string("COM1"));
    if (!AnswersPassword(*source)) {
      source.reset();
      source = FallBackTo(std::make_unique<TSerialEcgSourceBase>(), kEcgKindSerial);
    }
    if (!AnswersPassword(*source)) {
      source.reset();
      source = FallBackTo(std::make_unique<TUSBEcgSourceBase>(), kEcgKindUsb);
    }
    if (AnswersPassword(*source)) {
      std::string name, port;
      source->GetName(name);
      source->GetPort(port);
      result.found = true;
      result.nameLine = Format("Обнаружен электрокардиограф, модель [%s], на порту [%s]", name.c_str(), port.c_str());
      result.stateLine = "Тестирование выполнено успешно, электрокардиограф функционирует нормально";
      LogI(result.nameLine, TLogCategory::CORE);
      LogI(result.stateLine, TLogCategory::CORE);
    } else {
      LogE(result.nameLine, TLogCategory::CORE);
      LogE(result.stateLine, TLogCategory::CORE);
    }
    source->Disconnect();
  } catch (const std::exception& e) {
    LogException("Поиск электрокардиографа", e, TLogCategory::CORE);
  }
  return result;
}

}  // namespace kv
