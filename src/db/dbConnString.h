#pragma once
// The database connection string in its two forms: the location handed to the database client
// (ConnString) and the serialised text kept in the configuration key "DB_NAME"
// (SerializedConnString), pairs separated by ";":
//   local:  "Location=/var/db/kalvo.fdb"
//   remote: "Location=srv:/var/db/kalvo.fdb;User=SYSDBA;Password=<hex of the enciphered password>"
// A pair may stand in double quotes. The remote location is "server:file" (TCP/IP), "server@file"
// (SPX) or "\\server\file" (NETBEUI).
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Values of Protocol. The remote ones come first, in the order the settings window lists them.
enum TDbProtocol : int32_t { dbpTcpIp = 0, dbpSpx = 1, dbpNetBeui = 2, dbpLocal = 3 };

class TConnStringBase {
 public:
  TConnStringBase() = default;
  virtual ~TConnStringBase() = default;
  TConnStringBase(const TConnStringBase&) = default;
  TConnStringBase& operator=(const TConnStringBase&) = default;

  bool GetIsLocal() const { return FIsLocal; }
  int32_t GetProtocol() const { return FProtocol; }
  const std::string& GetServerName() const { return FServerName; }
  const std::string& GetDbFileName() const { return FDbFileName; }
  const std::string& GetUserName() const { return FUserName; }
  const std::string& GetPassword() const { return FPassword; }
  bool GetModified() const { return FModified; }

  // Each setter marks the string modified; the texts are trimmed of surrounding blanks.
  void SetIsLocal(bool value);
  void SetProtocol(int32_t value);
  void SetServerName(const std::string& value);
  void SetDbFileName(const std::string& value);
  void SetUserName(const std::string& value);
  void SetPassword(const std::string& value);

  // Both forms are rebuilt from the fields (BuildConn) first when the string is modified.
  const std::string& GetConnString();
  const std::string& GetSerializedConnString();
  // Keeps the text as it is and sets the fields from it (ParseConn); the string is then unmodified.
  void SetSerializedConnString(const std::string& text);

  // The value of the first "key=value" line whose key equals key (Latin letters in any case);
  // def when there is none.
  static std::string GetValueByKey(const std::vector<std::string>& list, const std::string& key,
                                   const std::string& def);
  // The password as stored: enciphered with the key of "DB_CIPHER_KEY" and written in hexadecimal.
  // An empty text stays empty both ways. FromSecureStr raises EKvException for a text that is not
  // hexadecimal or does not decipher with the present key.
  static std::string ToSecureStr(const std::string& text);
  static std::string FromSecureStr(const std::string& text);

 protected:
  // Empties both forms.
  virtual void BuildConn();
  // Local protocol 0 and empty texts (the serialised form stays).
  virtual void ParseConn();

  bool FIsLocal = true;
  int32_t FProtocol = dbpTcpIp;
  std::string FServerName, FDbFileName, FUserName, FPassword, FConnString, FSerializedConnString;
  bool FModified = false;
};

// The connection string of a Firebird database.
class TFbConnString : public TConnStringBase {
 public:
  // Starts on the default user settings.
  TFbConnString();
  // UserName "SYSDBA", Password the administrator password of "DB_DEFAULT_PASSWORD"; marks the
  // string modified.
  void SetupDefaultUserSettings();

 protected:
  // Local: the file alone, with the default user (the serialised form carries neither user nor
  // password). Remote: the location by Protocol, the user and the enciphered password.
  void BuildConn() override;
  // Reads the pairs and classifies the location: "server:file" TCP/IP (but a drive path "C:\..."
  // is local), "\\server\file" NETBEUI, "server@file" SPX, anything else a local file. A missing
  // user or password gives the default one; so does a password that cannot be deciphered.
  void ParseConn() override;

 private:
  // The default user without marking the string modified.
  void ApplyDefaultUser();
};

}  // namespace kv
