/*
 * Runs server actions through the service manager. The constructor attaches to the manager of the
 * local engine or of a named server. Start sends a parameter block built by the caller, and
 * ReadToEnd polls the text output until it stops, then waits for the action itself to end. The
 * destructor detaches and falls back to releasing the handle if detaching fails. SplitLocation
 * separates a server prefix from a file path for these calls.
 */
#include "fbService.h"

#include "kv_cp1251.h"

#include <chrono>
#include <thread>

namespace kv {

void SplitLocation(const std::string& location, std::string& server, std::string& file) {
  const size_t colon = location.find(':');
  // A colon at position 1 followed by a slash is a drive letter: "C:\db.fdb" has no server, while
  // "host:C:\db.fdb" splits at its first colon into "host" and "C:\db.fdb".
  const bool drive = colon == 1 && location.size() > 2 && (location[2] == '\\' || location[2] == '/');
  if (colon == std::string::npos || drive || colon == 0) {
    server.clear();
    file = location;
  } else {
    server = location.substr(0, colon);
    file = location.substr(colon + 1);
  }
}

TFbService::TFbService(const std::string& server, const std::string& user, const std::string& password) {
  fb::TXpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
  spb.Str(isc_spb_user_name, user).Str(isc_spb_password, password);
  // The manager is addressed as "service_mgr", prefixed by "server:" for a remote one.
  const std::string name = server.empty() ? "service_mgr" : server + ":service_mgr";
  fb::TStatus st;
  FSvc = fb::Provider()->attachServiceManager(st.W(), name.c_str(), spb.Length(), spb.Buffer());
  if (st.Failed()) {
    FSvc = nullptr;
    st.Check();
  }
}

TFbService::~TFbService() {
  if (FSvc == nullptr) return;
  fb::TStatus st;
  FSvc->detach(st.W());
  if (st.Failed()) FSvc->release();
}

void TFbService::Start(fb::TXpb& spb) {
  fb::TStatus st;
  FSvc->start(st.W(), spb.Length(), spb.Buffer());
  st.Check();
}

void TFbService::ReadToEnd(const std::function<void(const std::string&)>& onLine) {
  const unsigned char items[] = {isc_info_svc_line};
  std::string buf(16384, '\0');
  for (;;) {
    fb::TStatus st;
    FSvc->query(st.W(), 0, nullptr, sizeof(items), items, static_cast<unsigned>(buf.size()),
                reinterpret_cast<unsigned char*>(buf.data()));
    st.Check();
    const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
    const auto* end = p + buf.size();
    bool gotLine = false;
    bool more = false;
    while (p < end && *p != isc_info_end) {
      const unsigned char tag = *p++;
      if (tag == isc_info_svc_line) {
        if (end - p < 2) break;
        // Each line starts with a two-byte little-endian length: bytes 05 00 mean five bytes of
        // text follow.
        const unsigned len = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        p += 2;
        // A length running past the reply stops parsing that reply instead of reading beyond the
        // buffer.
        if (len > static_cast<unsigned>(end - p)) break;
        if (len > 0) {
          gotLine = true;
          if (onLine) onLine(Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(p), len)));
        }
        p += len;
      } else if (tag == isc_info_truncated || tag == isc_info_svc_timeout ||
                 tag == isc_info_data_not_ready) {
        more = true;
      } else {
        break;
      }
    }
    // Polling ends only when a reply carried neither a line nor a sign of pending output;
    // truncated, timed-out or not-ready replies ask again.
    if (!gotLine && !more) break;
  }
  WaitUntilStopped();
}

void TFbService::WaitUntilStopped() {
  // The output has ended, but the service's thread may still be finishing; an engine inside this
  // process must not be left with it running (the process would end under its feet).
  const unsigned char items[] = {isc_info_svc_running};
  unsigned char buf[64];
  // At most 3000 polls 20 ms apart, about a minute, after which it returns without an error.
  for (int i = 0; i < 3000; ++i) {
    fb::TStatus st;
    FSvc->query(st.W(), 0, nullptr, sizeof(items), items, sizeof(buf), buf);
    st.Check();
    // A reply starting with any other tag is taken as not running.
    if (buf[0] != isc_info_svc_running) return;
    const int running = buf[1] | (buf[2] << 8) | (buf[3] << 16) | (buf[4] << 24);
    if (running == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace kv
