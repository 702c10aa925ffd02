#include "fbClient.h"

#include <ibase.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <dlfcn.h>
#include <unistd.h>

namespace kv::fb {
namespace {

// The embedded engine keeps its lock files in FIREBIRD_LOCK (by default /tmp/firebird). When that
// folder cannot be written by this user, the engine fails on the first attachment; a private folder
// is used then. Two engines never open one database at once whatever their lock folders: the
// engine locks the database file itself.
void SureLockFolder() {
  if (std::getenv("FIREBIRD_LOCK") != nullptr) return;
  const std::filesystem::path def = "/tmp/firebird";
  std::error_code ec;
  if (!std::filesystem::exists(def, ec) || access(def.c_str(), W_OK | X_OK) == 0) return;
  const auto own = std::filesystem::temp_directory_path(ec) / ("kalvo-fblock-" + std::to_string(getuid()));
  std::filesystem::create_directories(own, ec);
  setenv("FIREBIRD_LOCK", own.c_str(), 0);
}

// The embedded engine and its plugins stay loaded until the process ends. The client library
// unloads them when it shuts down, while a service thread of the engine (a backup's) may still be
// finishing in them: the process then crashed on its way out. (Under ThreadSanitizer this is also
// what lets the engine's own locking be left unchecked.)
void PinEngine() {
  for (const char* lib : {"/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so",
                          "/usr/lib/x86_64-linux-gnu/firebird/3.0/intl/libfbintl.so",
                          "/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libSrp.so"})
    dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
}

}  // namespace

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = [] {
    SureLockFolder();
    PinEngine();
    return Firebird::fb_get_master_interface();
  }();
  return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

Firebird::IProvider* Provider() {
  static Firebird::IProvider* provider = Master()->getDispatcher();
  return provider;
}

void Shutdown() noexcept {
  fb_shutdown(10000, fb_shutrsn_app_stopped);
}

TStatus::TStatus() : FStatus(Master()->getStatus()), FWrap(FStatus) {}

TStatus::~TStatus() { FStatus->dispose(); }

std::string TStatus::Text() const {
  char buf[2048];
  Util()->formatStatus(buf, sizeof(buf), const_cast<Firebird::CheckStatusWrapper*>(&FWrap));
  std::string text(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

intptr_t TStatus::Code() const {
  const intptr_t* v = const_cast<Firebird::CheckStatusWrapper&>(FWrap).getErrors();
  return (v != nullptr && v[0] == isc_arg_gds) ? v[1] : 0;
}

void TStatus::Check() {
  if (!Failed()) return;
  const std::string text = Text();
  const intptr_t code = Code();
  FWrap.init();
  throw EKvDatabase(text, code);
}

TXpb::TXpb(unsigned kind) {
  TStatus st;
  FBuilder = Util()->getXpbBuilder(st.W(), kind, nullptr, 0);
  st.Check();
}

TXpb::~TXpb() { FBuilder->dispose(); }

TXpb& TXpb::Tag(unsigned char tag) {
  TStatus st;
  FBuilder->insertTag(st.W(), tag);
  st.Check();
  return *this;
}

TXpb& TXpb::Int(unsigned char tag, int value) {
  TStatus st;
  FBuilder->insertInt(st.W(), tag, value);
  st.Check();
  return *this;
}

TXpb& TXpb::Str(unsigned char tag, const std::string& value) {
  TStatus st;
  FBuilder->insertString(st.W(), tag, value.c_str());
  st.Check();
  return *this;
}

TXpb& TXpb::Bytes(unsigned char tag, const void* data, unsigned length) {
  TStatus st;
  FBuilder->insertBytes(st.W(), tag, data, length);
  st.Check();
  return *this;
}

const unsigned char* TXpb::Buffer() {
  TStatus st;
  const unsigned char* b = FBuilder->getBuffer(st.W());
  st.Check();
  return b;
}

unsigned TXpb::Length() {
  TStatus st;
  const unsigned n = FBuilder->getBufferLength(st.W());
  st.Check();
  return n;
}

namespace {
constexpr int32_t kIscToOurDays = 15018;  // 30.12.1899 counted from 17.11.1858
constexpr double kTicksPerDay = 86400.0 * 10000.0;
}  // namespace

double FromIscTimestamp(int32_t date, uint32_t time) {
  return static_cast<double>(date - kIscToOurDays) + static_cast<double>(time) / kTicksPerDay;
}

void ToIscTimestamp(double value, int32_t& date, uint32_t& time) {
  double days = std::floor(value);
  double ticks = std::nearbyint((value - days) * kTicksPerDay);
  if (ticks >= kTicksPerDay) {
    days += 1;
    ticks = 0;
  }
  date = static_cast<int32_t>(days) + kIscToOurDays;
  time = static_cast<uint32_t>(ticks);
}

}  // namespace kv::fb
