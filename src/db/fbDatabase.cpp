/*
 * Manages one server connection and its single transaction through the client library's object
 * interface. TFbDatabase builds a connection parameter block from its settings and attaches. It
 * also counts each new attachment in a generation number, which statements compare against their
 * own to tell whether their handles still belong to the live connection. TFbTransaction holds the
 * only transaction handle; it is started on demand and cleared after a commit or rollback, while
 * the retaining variants keep it. Close commits before detaching, whereas ForceClose rolls back
 * and swallows every error.
 */
#include "fbDatabase.h"

#include "kv_cp1251.h"
#include "kv_strutils.h"

namespace kv {

TFbTransaction::~TFbTransaction() { Drop(); }

void TFbTransaction::StartTransaction() {
  // A second start would overwrite the active handle, so it is refused; SureStarted starts only
  // when none is active.
  if (FHandle != nullptr) throw EKvDatabase("Transaction is active already");
  fb::TStatus st;
  // Read committed, waiting for locks: what a desktop client expects of its one transaction.
  fb::TXpb tpb(Firebird::IXpbBuilder::TPB);
  tpb.Tag(isc_tpb_write).Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version).Tag(isc_tpb_wait);
  // Attachment() throws when the database is not connected, so a transaction can start only on an
  // open connection.
  FHandle = FDb.Attachment()->startTransaction(st.W(), tpb.Length(), tpb.Buffer());
  st.Check();
}

void TFbTransaction::Commit() {
  if (FHandle == nullptr) return;
  fb::TStatus st;
  FHandle->commit(st.W());
  st.Check();
  FHandle = nullptr;  // released by a successful commit
}

void TFbTransaction::CommitRetaining() {
  if (FHandle == nullptr) return;
  fb::TStatus st;
  FHandle->commitRetaining(st.W());
  // A retaining commit keeps the handle valid, so FHandle stays and later statements continue in
  // the same transaction.
  st.Check();
}

void TFbTransaction::Rollback() {
  if (FHandle == nullptr) return;
  fb::TStatus st;
  FHandle->rollback(st.W());
  st.Check();
  FHandle = nullptr;
}

void TFbTransaction::RollbackQuietly() noexcept {
  if (FHandle == nullptr) return;
  try {
    fb::TStatus st;
    FHandle->rollback(st.W());
    if (st.Failed()) FHandle->release();  // a successful rollback releases the handle itself
  } catch (...) {
  }
  // Cleared even when rollback or release threw, so the object never holds the handle again.
  FHandle = nullptr;
}

void TFbTransaction::RollbackRetainingQuietly() noexcept {
  if (FHandle == nullptr) return;
  try {
    fb::TStatus st;
    FHandle->rollbackRetaining(st.W());
    // On success the handle stays, since a retaining rollback keeps the transaction; on failure it
    // is released and forgotten.
    if (st.Failed()) Drop();
  } catch (...) {
    Drop();
  }
}

void TFbTransaction::Drop() {
  if (FHandle == nullptr) return;
  FHandle->release();
  FHandle = nullptr;
}

TFbDatabase::TFbDatabase() : FTransaction(*this) {}

TFbDatabase::~TFbDatabase() { ForceClose(); }

Firebird::IAttachment* TFbDatabase::Attachment() const {
  if (FAtt == nullptr) throw EKvDatabase("Database not connected");
  return FAtt;
}

void TFbDatabase::Open() {
  if (FAtt != nullptr) return;
  if (DBName.empty()) throw EKvDatabase("Database name is missing");
  fb::TXpb dpb(Firebird::IXpbBuilder::DPB);
  // User, password and character set are always sent; the optional settings below are added only
  // when set.
  dpb.Str(isc_dpb_user_name, UserName).Str(isc_dpb_password, Password).Str(isc_dpb_lc_ctype, LcCtype);
  if (ForceWrite) dpb.Int(isc_dpb_force_write, *ForceWrite ? 1 : 0);
  if (ConnectTimeoutS) dpb.Int(isc_dpb_connect_timeout, *ConnectTimeoutS);
  fb::TStatus st;
  // The library takes the file name in Windows-1251, so a UTF-8 name with non-ASCII characters is
  // converted first.
  const std::string name = Utf8ToCp1251(DBName);
  FAtt = fb::Provider()->attachDatabase(st.W(), name.c_str(), dpb.Length(), dpb.Buffer());
  if (st.Failed()) {
    // Reset before Check throws, so a failed open leaves the object disconnected and the
    // generation unchanged.
    FAtt = nullptr;
    st.Check();
  }
  // A statement prepared at generation 3 sees 4 after a reconnect, treats its handles as dead and
  // prepares again.
  ++FGeneration;
}

void TFbDatabase::CreateByStatement(const std::string& statement) {
  if (FAtt != nullptr) throw EKvDatabase("Database is connected already");
  fb::TStatus st;
  const std::string sql = Utf8ToCp1251(statement);
  FAtt = fb::Util()->executeCreateDatabase(st.W(), static_cast<unsigned>(sql.size()), sql.c_str(),
                                           static_cast<unsigned>(SQLDialect), nullptr);
  if (st.Failed()) {
    FAtt = nullptr;
    st.Check();
  }
  ++FGeneration;
}

void TFbDatabase::Close() {
  if (FAtt == nullptr) return;
  // Pending work is committed first; if the commit throws, the connection stays open.
  FTransaction.Commit();
  fb::TStatus st;
  FAtt->detach(st.W());
  if (st.Failed()) {
    // The connection may be gone already (server stopped): forget it either way.
    FAtt->release();
    FAtt = nullptr;
    st.Check();
  }
  FAtt = nullptr;
}

void TFbDatabase::ForceClose() noexcept {
  if (FAtt == nullptr) {
    // With no connection, a leftover transaction handle can only be released.
    FTransaction.Drop();
    return;
  }
  try {
    // The transaction belongs to this attachment, so it is ended before detaching.
    FTransaction.RollbackQuietly();
    fb::TStatus st;
    FAtt->detach(st.W());
    if (st.Failed()) FAtt->release();
  } catch (...) {
  }
  FAtt = nullptr;
}

void TFbDatabase::ExecuteImmediate(const std::string& sql) {
  // Transaction control ends our own transaction object rather than one the client library would
  // end behind its back.
  const std::string upper = UpperAscii(Trim(sql));
  // Matching is exact after trimming and upper-casing: " commit work " matches, "COMMIT;" does not
  // and goes to the server like any other statement.
  if (upper == "COMMIT" || upper == "COMMIT WORK") {
    FTransaction.Commit();
    return;
  }
  if (upper == "ROLLBACK" || upper == "ROLLBACK WORK") {
    FTransaction.Rollback();
    return;
  }
  FTransaction.SureStarted();
  fb::TStatus st;
  const std::string text = Utf8ToCp1251(sql);
  Attachment()->execute(st.W(), FTransaction.Handle(), static_cast<unsigned>(text.size()), text.c_str(),
                        static_cast<unsigned>(SQLDialect), nullptr, nullptr, nullptr, nullptr);
  st.Check();
}

}  // namespace kv
