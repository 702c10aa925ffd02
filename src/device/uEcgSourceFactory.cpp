/*
 * Maps a kind string to a new source object and runs the device search: the given source first,
 * then each system serial port, then the first USB device. SearchEcgDevice feeds FindEcgDevice
 * from the configuration and writes the result back only when the found kind or port differs. Each
 * source the search creates is disconnected before the search returns on the normal path. Any
 * std::exception ends the search as not found.
 */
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

// Trims spaces, tabs and line ends from both ends and upper-cases byte by byte, so " usb\n"
// becomes "USB"; an all-blank string gives empty.
std::string TrimUpper(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out = text.substr(first, last - first + 1);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// The password is requested only from a connected source; its text is not inspected here.
bool AnswersPassword(TEcgSource& source) {
  std::string password;
  return source.IsConnected() && source.GetPassword(password);
}

// A null flag means the search cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

}  // namespace

std::unique_ptr<TEcgSource> TEcgSourceFactory::CreateEcgSource() {
  return CreateEcgSource(gKVConfig ? gKVConfig->GetEcgSource() : std::string());
}

// SERIAL has no test of its own: it falls to the default with unknown and empty kinds.
std::unique_ptr<TEcgSource> TEcgSourceFactory::CreateEcgSource(const std::string& kind) {
  const std::string k = TrimUpper(kind);
  if (k == kEcgKindSerialEmulation) return std::make_unique<TSerialEcgDeviceEmulatedSource>();
  if (k == kEcgKindUsb) return std::make_unique<TUSBEcgSource>();
  if (k == kEcgKindUsbEmulation) return std::make_unique<TUSBEcgEmulatedSource>();
  if (k == kEcgKindFile) return std::make_unique<TFileEcgSource>();
  return std::make_unique<TSerialEcgSource>();
}

TEcgSearchResult TEcgSourceFactory::SearchEcgDevice() {
  const std::string kind = gKVConfig ? gKVConfig->GetEcgSource() : std::string();
  // Without a configuration the search tries COM1 with the default serial kind.
  const std::string port = gKVConfig ? gKVConfig->GetEcgPortName() : std::string("COM1");
  TEcgSearchResult result = FindEcgDevice(kind, port);
  // Compared with the trimmed, upper-cased kind, so a configured " serial" found as SERIAL on the
  // same port writes nothing.
  if (result.found && gKVConfig && (result.kind != TrimUpper(kind) || result.port != port)) {
    gKVConfig->SetEcgPortName(result.port);
    gKVConfig->SetEcgSource(result.kind);
  }
  return result;
}

TEcgSearchResult TEcgSourceFactory::FindEcgDevice(const std::string& kind, const std::string& port,
                                                  const std::atomic<bool>* cancel, const TSearchProgress& progress) {
  TEcgSearchResult result;
  result.nameLine = "Электрокардиограф не обнаружен";
  result.stateLine = "Тестирование завершено с ошибкой. Электрокардиограф не функционирует";
  auto say = [&](const std::string& p) {
    if (progress) progress(p);
  };
  try {
    LogI("Поиск электрокардиографа..", TLogCategory::CORE);
    std::unique_ptr<TEcgSource> source = CreateEcgSource(kind);
    // Stays the requested kind unless a fallback finds the device, and ends up in result.kind.
    std::string foundKind = TrimUpper(kind);
    say(port);
    source->Connect(port);
    bool found = AnswersPassword(*source);
    if (!found) {
      // Every serial port in turn, so that a cancel is seen between two ports.
      source.reset();
      // A plain serial base scans whatever kind was configured, so a device found here is reported
      // as SERIAL.
      auto serial = std::make_unique<TSerialEcgSourceBase>();
      for (const std::string& path : TSerialEcgSourceBase::SystemSerialPorts()) {
        if (Cancelled(cancel)) break;
        say(path);
        serial->Connect(path);
        if (AnswersPassword(*serial)) {
          found = true;
          foundKind = kEcgKindSerial;
          break;
        }
        // Only non-answering ports are disconnected; the answering one stays open so GetName and
        // GetPort below describe it.
        serial->Disconnect();
      }
      source = std::move(serial);
    }
    if (!found && !Cancelled(cancel)) {
      say("USB");
      source.reset();
      auto usb = std::make_unique<TUSBEcgSourceBase>();
      std::vector<std::string> list;
      // Only the first listed device is tried; foundKind becomes USB even when it does not answer,
      // but found stays false, so that kind is never reported.
      if (usb->GetAvailableDevices(list) && !list.empty()) {
        usb->Connect(list.front());
        found = AnswersPassword(*usb);
        foundKind = kEcgKindUsb;
      }
      source = std::move(usb);
    }
    if (found) {
      std::string name, at;
      source->GetName(name);
      source->GetPort(at);
      result.found = true;
      result.kind = foundKind;
      result.port = at;
      result.nameLine = Format("Обнаружен электрокардиограф, модель [%s], на порту [%s]", name.c_str(), at.c_str());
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
