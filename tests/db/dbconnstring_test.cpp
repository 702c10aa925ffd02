/*
 * Tests TFbConnString on connection texts: parsing a serialized text into location, protocol,
 * server, file, user and password; building the text back from those fields; and the default-user
 * and cipher helpers of TConnStringBase. A temporary configuration with its own administrator
 * password is installed in gKVConfig, so the tests can tell values from the settings apart from
 * the built-in ones, which apply when gKVConfig is null. The tests also check the modified flag,
 * which parsing leaves clear, setters raise, and building clears.
 */
#include "dbConnString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../utils/kv_tempdir_testing.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_protect_utils.h"

namespace kv {
namespace {

// The administrator password of the test configuration: not the built-in one, so that the tests
// see where it comes from.
constexpr const char* kAdminPassword = "adm1n-Pw";

class ConnStringTest : public ::testing::Test {
 protected:
  // The configuration is reachable only through gKVConfig; TearDown clears that pointer before the
  // fixture frees FConfig.
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    FConfig->SetDbDefaultPassword(kAdminPassword);
    gKVConfig = FConfig.get();
  }
  void TearDown() override { gKVConfig = nullptr; }

  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

// Expected values for each getter of one connection string.
struct TFields {
  bool IsLocal;
  int32_t Protocol;
  std::string ServerName, DbFileName, UserName, Password, ConnString;
};

void ExpectFields(TFbConnString& s, const TFields& f) {
  EXPECT_EQ(s.GetIsLocal(), f.IsLocal);
  EXPECT_EQ(s.GetProtocol(), f.Protocol);
  EXPECT_EQ(s.GetServerName(), f.ServerName);
  EXPECT_EQ(s.GetDbFileName(), f.DbFileName);
  EXPECT_EQ(s.GetUserName(), f.UserName);
  EXPECT_EQ(s.GetPassword(), f.Password);
  EXPECT_EQ(s.GetConnString(), f.ConnString);
}

TEST_F(ConnStringTest, ParsesEveryLocationForm) {
  // pw is enciphered with the current key. foreignPw is enciphered with another key, so it must
  // fail to decode.
  const std::string pw = TConnStringBase::ToSecureStr("s3cr3t");
  const std::string foreignPw = BinToHexStr(Q128_EncodeString("s3cr3t", "another key"));
  const std::string adm = kAdminPassword;
  const struct {
    std::string text;
    TFields expected;
  } cases[] = {
      {"", {true, dbpTcpIp, "", "", "SYSDBA", adm, ""}},
      {"Location=/var/db/x.fdb", {true, dbpLocal, "", "/var/db/x.fdb", "SYSDBA", adm, "/var/db/x.fdb"}},
      {"Location=C:\\db\\x.fdb", {true, dbpLocal, "", "C:\\db\\x.fdb", "SYSDBA", adm, "C:\\db\\x.fdb"}},
      {"Location=localhost:C:\\db\\x.fdb",
       {false, dbpTcpIp, "localhost", "C:\\db\\x.fdb", "SYSDBA", adm, "localhost:C:\\db\\x.fdb"}},
      {"Location=srv:/var/x.fdb;User=BOB;Password=" + pw,
       {false, dbpTcpIp, "srv", "/var/x.fdb", "BOB", "s3cr3t", "srv:/var/x.fdb"}},
      {"Location=localhost/3051:/tmp/x.fdb",
       {false, dbpTcpIp, "localhost/3051", "/tmp/x.fdb", "SYSDBA", adm, "localhost/3051:/tmp/x.fdb"}},
      {"Location=\\\\srv\\share\\x.fdb",
       {false, dbpNetBeui, "srv", "share\\x.fdb", "SYSDBA", adm, "\\\\srv\\share\\x.fdb"}},
      {"Location=srv@x.fdb", {false, dbpSpx, "srv", "x.fdb", "SYSDBA", adm, "srv@x.fdb"}},
      // A bare location without its key.
      {"srv:/var/x.fdb", {false, dbpTcpIp, "srv", "/var/x.fdb", "SYSDBA", adm, "srv:/var/x.fdb"}},
      {"/var/db/x.fdb;", {true, dbpLocal, "", "/var/db/x.fdb", "SYSDBA", adm, "/var/db/x.fdb"}},
      // ...but a lone pair of another key is not one.
      {"User=BOB", {true, dbpLocal, "", "", "SYSDBA", adm, ""}},
      // Quotes around pairs, blanks around them, keys in any case.
      {"\"Location=srv:/x.fdb\";\"User=BOB\";\"Password=" + pw + "\"",
       {false, dbpTcpIp, "srv", "/x.fdb", "BOB", "s3cr3t", "srv:/x.fdb"}},
      {"location=srv:/x.fdb; USER=BOB ", {false, dbpTcpIp, "srv", "/x.fdb", "BOB", adm, "srv:/x.fdb"}},
      // Missing or empty user and password give the defaults.
      {"Location=srv:/x.fdb;User=;Password=",
       {false, dbpTcpIp, "srv", "/x.fdb", "SYSDBA", adm, "srv:/x.fdb"}},
      // A password that does not decipher is lost, never fatal.
      {"Location=srv:/x.fdb;Password=" + foreignPw,
       {false, dbpTcpIp, "srv", "/x.fdb", "SYSDBA", adm, "srv:/x.fdb"}},
      {"Location=srv:/x.fdb;Password=00FF", {false, dbpTcpIp, "srv", "/x.fdb", "SYSDBA", adm, "srv:/x.fdb"}},
      {"Location=srv:/x.fdb;Password=s3cr3t",
       {false, dbpTcpIp, "srv", "/x.fdb", "SYSDBA", adm, "srv:/x.fdb"}},
      // A local file always goes with the default user.
      {"Location=/x.fdb;User=BOB;Password=" + pw, {true, dbpLocal, "", "/x.fdb", "SYSDBA", adm, "/x.fdb"}},
      // Two backslashes inside a path do not make a server name.
      {"Location=db\\\\x.fdb", {true, dbpLocal, "", "db\\\\x.fdb", "SYSDBA", adm, "db\\\\x.fdb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TFbConnString s;
    // A value set before parsing has to be gone afterwards.
    s.SetServerName("stale");  // parsing starts from scratch
    s.SetSerializedConnString(c.text);
    // Parsing alone leaves the modified flag clear.
    EXPECT_FALSE(s.GetModified());
    ExpectFields(s, c.expected);
    // The text is kept as given, not rebuilt.
    EXPECT_EQ(s.GetSerializedConnString(), c.text);
  }
}

TEST_F(ConnStringTest, BuildsByProtocolAndRoundTrips) {
  const struct {
    bool isLocal;
    int32_t protocol;
    std::string connString;
  } cases[] = {
      {true, dbpTcpIp, "/var/db/x.fdb"},
      {false, dbpTcpIp, "srv:/var/db/x.fdb"},
      {false, dbpSpx, "srv@/var/db/x.fdb"},
      {false, dbpNetBeui, "\\\\srv\\/var/db/x.fdb"},
      {false, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connString);
    TFbConnString s;
    EXPECT_FALSE(s.GetModified());
    s.SetIsLocal(c.isLocal);
    s.SetProtocol(c.protocol);
    // Surrounding blanks and tabs are trimmed when the text is built.
    s.SetServerName(" srv ");
    s.SetDbFileName("\t/var/db/x.fdb ");
    s.SetUserName(" BOB ");
    s.SetPassword(" s3cr3t ");
    EXPECT_TRUE(s.GetModified());
    // Protocol 7 matches no form and yields an empty location. Building also clears the modified
    // flag.
    EXPECT_EQ(s.GetConnString(), c.connString);
    EXPECT_FALSE(s.GetModified());
    const std::string text = s.GetSerializedConnString();
    EXPECT_EQ(text, s.GetSerializedConnString()) << "rebuilt only when modified";
    // The serialized text holds only the enciphered password.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);

    if (c.isLocal) {
      // Neither user nor password is stored, and building resets both to the defaults.
      EXPECT_EQ(text, "Location=/var/db/x.fdb");
      EXPECT_EQ(s.GetUserName(), "SYSDBA");
      EXPECT_EQ(s.GetPassword(), kAdminPassword);
      continue;
    }
    const std::string head = "Location=" + c.connString + ";User=BOB;Password=";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string hex = text.substr(head.size());
    // Two hex digits per byte, where 6 matches the length of "s3cr3t".
    EXPECT_EQ(hex.size(), 2 * (24 + 16 + 6));
    EXPECT_EQ(TConnStringBase::FromSecureStr(hex), "s3cr3t");

    TFbConnString back;
    back.SetSerializedConnString(text);
    if (c.protocol == 7) {  // nothing to tell the location by
      ExpectFields(back, {true, dbpLocal, "", "", "SYSDBA", kAdminPassword, ""});
      continue;
    }
    ExpectFields(back, {false, c.protocol, "srv", "/var/db/x.fdb", "BOB", "s3cr3t", c.connString});
  }
}

TEST_F(ConnStringTest, DefaultUserComesFromTheSettings) {
  EXPECT_EQ(TFbConnString().GetPassword(), kAdminPassword);
  TFbConnString s;
  s.SetUserName("BOB");
  s.SetPassword("x");
  s.GetConnString();
  // The user and password are reset, and the flag is raised again even though GetConnString had
  // just cleared it.
  s.SetupDefaultUserSettings();
  EXPECT_TRUE(s.GetModified());
  EXPECT_EQ(s.GetUserName(), "SYSDBA");
  EXPECT_EQ(s.GetPassword(), kAdminPassword);
  // Without a configuration, the password falls back to a built-in one, and FromSecureStr
  // deciphers with TKVConfig::kDefaultDbCipherKey.
  gKVConfig = nullptr;  // no configuration: the built-in values
  EXPECT_EQ(TFbConnString().GetPassword(), "quilbrown");
  EXPECT_EQ(
      TConnStringBase::FromSecureStr(BinToHexStr(Q128_EncodeString("pw", TKVConfig::kDefaultDbCipherKey))),
      "pw");
}

TEST_F(ConnStringTest, SecureTextFollowsTheKeySetting) {
  EXPECT_EQ(TConnStringBase::ToSecureStr(""), "");
  EXPECT_EQ(TConnStringBase::FromSecureStr(""), "");
  const std::string stored = TConnStringBase::ToSecureStr("s3cr3t");
  // Two encodings of the same text differ, yet each decodes back.
  EXPECT_NE(stored, TConnStringBase::ToSecureStr("s3cr3t"));
  EXPECT_EQ(TConnStringBase::FromSecureStr(stored), "s3cr3t");
  // After the key setting changes, the older text no longer deciphers and throws. Text that is not
  // hex throws a conversion error instead.
  FConfig->SetDbCipherKey("0F2B7A4E-1111-4C22-9D33-AB44CD55EF66");
  EXPECT_THROW(TConnStringBase::FromSecureStr(stored), EKvException);
  EXPECT_THROW(TConnStringBase::FromSecureStr("not hex"), EConvertError);
}

TEST_F(ConnStringTest, ValueByKey) {
  // Key match ignores case and blanks around the key and value. The value keeps every "=" after
  // the first one. "User" alone, without "=", is skipped, and the first matching pair wins over
  // "User=second".
  const std::vector<std::string> list = {"Location=a=b", "User", " user = BOB ", "User=second"};
  EXPECT_EQ(TConnStringBase::GetValueByKey(list, "LOCATION", "-"), "a=b");
  EXPECT_EQ(TConnStringBase::GetValueByKey(list, "User", "-"), "BOB");
  EXPECT_EQ(TConnStringBase::GetValueByKey(list, "Password", "-"), "-");
}

}  // namespace
}  // namespace kv
