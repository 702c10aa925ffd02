#pragma once
// Throwaway real databases for the tests: a configuration in a temporary folder, a database created
// there from the built-in script, and this thread's connection open on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../utils/kv_tempdir_testing.h"
#include "kvDb.h"
#include "kv_config.h"

namespace kv::testing {

// The configuration only (for tests that make their databases themselves).
class TDbConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    gKVConfig = FConfig.get();
  }
  void TearDown() override {
    if (TKvDb::SearchThreadConn(false) != nullptr) TKvDb::DestroyThreadConn();
    gKVConfig = nullptr;
  }
  // Creates a database file of the folder and returns its name.
  std::string NewDb(const std::string& name = "test.fdb") {
    const std::string file = FDir.File(name);
    TKvDb::CreateDatabase(file);
    return file;
  }

  TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

// A fresh database and this thread's connection open on it.
class TDbTest : public TDbConfigTest {
 protected:
  void SetUp() override {
    TDbConfigTest::SetUp();
    FFile = NewDb();
    SwitchTo(FFile);
  }
  // This thread's connection opened on that database file, the one open before closed.
  void SwitchTo(const std::string& file) {
    if (TKvDb::SearchThreadConn(false) != nullptr) TKvDb::DestroyThreadConn();
    TKvDb& db = TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + file);
    ASSERT_TRUE(db.Open());
  }
  TKvDb& Db() { return TKvDb::GetThreadConn(); }
  // All values of a query, row after row.
  TDbValues Query(const std::string& sql, const TDbValues& params = {}) {
    TDbValues out;
    TAbstractCmd cmd(Db().GetFIBDatabase());
    cmd.SetupExecSQL(sql);
    cmd.Open(params, &out);
    return out;
  }
  // The number of rows of a table.
  int64_t Count(const std::string& table) { return Query("select count(*) from " + table).at(0).AsInt64(); }

  std::string FFile;
};

}  // namespace kv::testing
