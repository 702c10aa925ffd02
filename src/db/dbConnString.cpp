#include "dbConnString.h"

#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_protect_utils.h"
#include "kv_strutils.h"

namespace kv {

namespace {

constexpr const char* kLocationKey = "Location";
constexpr const char* kUserKey = "User";
constexpr const char* kPasswordKey = "Password";
constexpr const char* kDefaultUserName = "SYSDBA";

std::string DefaultPassword() {
  return gKVConfig ? gKVConfig->GetDbDefaultPassword() : TKVConfig::kDefaultDbPassword;
}

std::string CipherKey() {
  return gKVConfig ? gKVConfig->GetDbCipherKey() : TKVConfig::kDefaultDbCipherKey;
}

bool SameKey(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
}

// The pairs of a serialised string, one per item: ";" and line breaks separate them, blanks around
// a pair and the double quotes enclosing it are dropped, and so are empty pairs.
std::vector<std::string> SplitPairs(const std::string& text) {
  std::vector<std::string> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string_view pair = Trim(std::string_view(text).substr(start, end - start));
    if (pair.size() >= 2 && pair.front() == '"' && pair.back() == '"') pair = pair.substr(1, pair.size() - 2);
    if (!pair.empty()) pairs.emplace_back(pair);
    start = end + 1;
  }
  return pairs;
}

// A pair of one of the three keys, even with an empty value: such a line is never a bare location.
bool IsKnownPair(const std::string& line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string_view key = Trim(std::string_view(line).substr(0, eq));
  return SameKey(key, kLocationKey) || SameKey(key, kUserKey) || SameKey(key, kPasswordKey);
}

}  // namespace

// ---- TConnStringBase ----

void TConnStringBase::SetIsLocal(bool value) {
  FIsLocal = value;
  FModified = true;
}

void TConnStringBase::SetProtocol(int32_t value) {
  FProtocol = value;
  FModified = true;
}

void TConnStringBase::SetServerName(const std::string& value) {
  FServerName = Trim(value);
  FModified = true;
}

void TConnStringBase::SetDbFileName(const std::string& value) {
  FDbFileName = Trim(value);
  FModified = true;
}

void TConnStringBase::SetUserName(const std::string& value) {
  FUserName = Trim(value);
  FModified = true;
}

void TConnStringBase::SetPassword(const std::string& value) {
  FPassword = Trim(value);
  FModified = true;
}

const std::string& TConnStringBase::GetConnString() {
  if (FModified) {
    BuildConn();
    FModified = false;
  }
  return FConnString;
}

const std::string& TConnStringBase::GetSerializedConnString() {
  if (FModified) {
    BuildConn();
    FModified = false;
  }
  return FSerializedConnString;
}

void TConnStringBase::SetSerializedConnString(const std::string& text) {
  FSerializedConnString = text;
  ParseConn();
  FModified = false;
}

std::string TConnStringBase::GetValueByKey(const std::vector<std::string>& list, const std::string& key,
                                           const std::string& def) {
  for (const std::string& line : list) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view view(line);
    if (SameKey(Trim(view.substr(0, eq)), key)) return std::string(Trim(view.substr(eq + 1)));
  }
  return def;
}

std::string TConnStringBase::ToSecureStr(const std::string& text) {
  if (text.empty()) return {};
  return BinToHexStr(Q128_EncodeString(text, CipherKey()));
}

std::string TConnStringBase::FromSecureStr(const std::string& text) {
  if (text.empty()) return {};
  return Q128_DecodeString(HexStrToBin(text), CipherKey());
}

void TConnStringBase::BuildConn() {
  FConnString.clear();
  FSerializedConnString.clear();
}

void TConnStringBase::ParseConn() {
  FIsLocal = true;
  FProtocol = dbpTcpIp;
  FServerName.clear();
  FDbFileName.clear();
  FUserName.clear();
  FPassword.clear();
  FConnString.clear();
}

// ---- TFbConnString ----

TFbConnString::TFbConnString() {
  ApplyDefaultUser();
}

void TFbConnString::ApplyDefaultUser() {
  FUserName = kDefaultUserName;
  FPassword = DefaultPassword();
}

void TFbConnString::SetupDefaultUserSettings() {
  ApplyDefaultUser();
  FModified = true;
}

void TFbConnString::BuildConn() {
  TConnStringBase::BuildConn();
  if (FIsLocal) {
    // A local file is opened by the embedded engine as the administrator: nothing to store.
    ApplyDefaultUser();
    FConnString = FDbFileName;
    FSerializedConnString = std::string(kLocationKey) + "=" + FConnString;
    return;
  }
  switch (FProtocol) {
    case dbpTcpIp:
      FConnString = FServerName + ":" + FDbFileName;
      break;
    case dbpSpx:
      FConnString = FServerName + "@" + FDbFileName;
      break;
    case dbpNetBeui:
      FConnString = "\\\\" + FServerName + "\\" + FDbFileName;
      break;
    default:
      break;
  }
  FSerializedConnString = Format("Location=%s;User=%s;Password=%s", FConnString.c_str(), FUserName.c_str(),
                                 ToSecureStr(FPassword).c_str());
}

void TFbConnString::ParseConn() {
  TConnStringBase::ParseConn();
  if (FSerializedConnString.empty()) {
    ApplyDefaultUser();
    return;
  }
  const std::vector<std::string> pairs = SplitPairs(FSerializedConnString);

  FUserName = GetValueByKey(pairs, kUserKey, "");
  try {
    FPassword = FromSecureStr(GetValueByKey(pairs, kPasswordKey, ""));
  } catch (const EKvException&) {
    // Enciphered under another key (the key setting was changed, or the string was copied from another
    // workstation) or damaged: the password is lost, and the connection tries the default one.
    LogW("The stored database password cannot be deciphered; the default password is used", TLogCategory::DB);
    FPassword.clear();
  }
  if (FUserName.empty()) FUserName = kDefaultUserName;
  if (FPassword.empty()) FPassword = DefaultPassword();

  FConnString = GetValueByKey(pairs, kLocationKey, "");
  if (FConnString.empty() && pairs.size() == 1 && !IsKnownPair(pairs.front())) FConnString = pairs.front();

  const std::string& location = FConnString;
  const std::size_t colon = location.find(':');
  if (colon != std::string::npos && colon != location.find(":\\")) {
    // "server:file"; a drive path ("C:\db\x.fdb") has its first colon before a backslash and falls
    // through to the local case, "localhost:C:\db\x.fdb" is the server form.
    FIsLocal = false;
    FProtocol = dbpTcpIp;
    FServerName = location.substr(0, colon);
    FDbFileName = location.substr(colon + 1);
  } else if (location.starts_with("\\\\") && location.find('\\', 2) != std::string::npos) {
    // "\\server\file": two backslashes inside a path do not make a server name.
    const std::size_t slash = location.find('\\', 2);
    FIsLocal = false;
    FProtocol = dbpNetBeui;
    FServerName = location.substr(2, slash - 2);
    FDbFileName = location.substr(slash + 1);
  } else if (const std::size_t at = location.find('@'); at != std::string::npos) {
    FIsLocal = false;
    FProtocol = dbpSpx;
    FServerName = location.substr(0, at);
    FDbFileName = location.substr(at + 1);
  } else {
    FIsLocal = true;
    FProtocol = dbpLocal;
    FServerName.clear();
    FDbFileName = location;
    ApplyDefaultUser();
  }
}

}  // namespace kv
