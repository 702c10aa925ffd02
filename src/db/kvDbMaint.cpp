// Database maintenance through the server's services: forced writes, validation, backup into
// archives of 512 MiB parts, restore, and the optimisation that chains them.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "fbService.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_datetime.h"
#include "kv_fileutils.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_utils.h"

namespace kv {
namespace {

constexpr int64_t kArchivePart = 536870912;    // 2^29 bytes per archive file but the last

std::unique_ptr<TFbService> AttachService(const std::string& server) {
  return std::make_unique<TFbService>(server, "SYSDBA", TKvDb::AdminPassword());
}

bool Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// Sum of the sizes of a multi-file database or archive, as far as its files are visible here.
int64_t TotalSize(const std::string& name) {
  int64_t total = 0;
  for (int n = 0;; ++n) {
    const std::string part = TKvDb::CreateFileNameByFileNumber(name, n);
    if (!Exists(part)) break;
    total += std::max<int64_t>(0, TFileUtils::FileSize(part));
  }
  return total;
}

void RemoveArchive(const std::string& archive) {
  for (int n = 0;; ++n) {
    const std::string part = TKvDb::CreateFileNameByFileNumber(archive, n);
    if (!Exists(part)) break;
    std::remove(part.c_str());
  }
}

std::string FormatStamp(TDateTime t) {
  const TDateParts d = DecodeDate(t);
  const TTimeParts h = DecodeTime(t);
  return Format("%04d%02d%02d-%02d%02d%02d", d.Year, d.Month, d.Day, h.Hour, h.Min, h.Sec);
}

}  // namespace

std::string TKvDb::CreateFileNameByFileNumber(const std::string& name, int n) {
  const std::string full = TFileUtils::ToFullName(name);
  if (n == 0) return full;
  const std::filesystem::path p(full);
  std::string digits = "0" + std::to_string(n);
  digits = digits.substr(digits.size() - 2);
  return (p.parent_path() / (p.stem().string() + "_" + digits + p.extension().string())).string();
}

std::vector<std::pair<std::string, int64_t>> TKvDb::BackupFileList(const std::string& archiveName,
                                                                    int64_t totalSize) {
  // Sizes are 64-bit; a database whose files are not visible here gives one archive file.
  const std::string archive = TFileUtils::ToFullName(archiveName);
  const int64_t parts = std::max<int64_t>(1, (totalSize + kArchivePart - 1) / kArchivePart);
  std::vector<std::pair<std::string, int64_t>> list;
  for (int64_t n = 0; n < parts; ++n)
    list.emplace_back(CreateFileNameByFileNumber(archive, static_cast<int>(n)), n < parts - 1 ? kArchivePart : 0);
  return list;
}

void TKvDb::ConfigDatabase(const std::string& path) {
  // Forced writes are a property of the database; a short connection that asks for them sets
  // them for good.
  TFbDatabase db;
  db.DBName = path;
  db.Password = AdminPassword();
  db.ForceWrite = true;
  db.Open();
  db.Close();
}

void TKvDb::Validate(const std::string& location, const TServiceNotify& notify) {
  std::string server, file;
  SplitLocation(CorrectIfLocalConnection(location), server, file);
  auto svc = AttachService(server);
  fb::TXpb spb(Firebird::IXpbBuilder::SPB_START);
  spb.Tag(isc_action_svc_repair).Str(isc_spb_dbname, file);
  spb.Int(isc_spb_options, isc_spb_rpr_ignore_checksum | isc_spb_rpr_mend_db);
  svc->Start(spb);
  svc->ReadToEnd(notify);
}

void TKvDb::BackupDatabase(const std::string& location, const std::string& archiveName,
                           const TServiceNotify& notify) {
  const std::string loc = CorrectIfLocalConnection(location);
  LogIF(TLogCategory::CORE, "Архивирование БД [%s->%s]", loc.c_str(), archiveName.c_str());
  try {
    std::string server, file;
    SplitLocation(loc, server, file);
    auto svc = AttachService(server);
    fb::TXpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.Tag(isc_action_svc_backup).Str(isc_spb_dbname, file);
    for (const auto& [name, limit] : BackupFileList(archiveName, TotalSize(file))) {
      spb.Str(isc_spb_bkp_file, name);
      if (limit > 0) spb.Int(isc_spb_bkp_length, static_cast<int>(limit));
    }
    spb.Int(isc_spb_options, isc_spb_bkp_no_garbage_collect);
    if (notify) spb.Tag(isc_spb_verbose);
    svc->Start(spb);
    svc->ReadToEnd(notify);
  } catch (const std::exception& e) {
    LogException("Архивирование БД", e, TLogCategory::CORE);
    throw;
  }
  LogI("Архивирование БД успешно завершено", TLogCategory::CORE);
}

void TKvDb::RestoreDatabase(const std::string& archiveName, const std::string& location,
                            const TServiceNotify& notify) {
  const std::string loc = CorrectIfLocalConnection(location);
  LogIF(TLogCategory::CORE, "Восстановление БД [%s->%s]", archiveName.c_str(), loc.c_str());
  try {
    std::string server, file;
    SplitLocation(loc, server, file);
    auto svc = AttachService(server);
    fb::TXpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.Tag(isc_action_svc_restore);
    for (int n = 0;; ++n) {
      const std::string part = CreateFileNameByFileNumber(archiveName, n);
      if (!Exists(part)) {
        if (n == 0) throw EInOutError("Архив не найден: " + part, ENOENT);
        break;
      }
      spb.Str(isc_spb_bkp_file, part);
    }
    // The target is one file: the engine counts secondary file lengths in pages, so giving every
    // file a length of 2^30 overflows its page numbers from the third file on and the restore
    // fails; this system has no file size limit that would need the split. Only the target itself
    // is replaced: files beside it named like the parts of a multi-file database ("_01".."_19")
    // may belong to anything and are left alone.
    const std::string target = server.empty() ? TFileUtils::ToFullName(file) : file;
    if (server.empty() && Exists(target) && std::remove(target.c_str()) != 0)
      throw EInOutError("Невозможно удалить файл " + target, errno);
    spb.Str(isc_spb_dbname, target);
    spb.Int(isc_spb_options, isc_spb_res_create);
    if (notify) spb.Tag(isc_spb_verbose);
    svc->Start(spb);
    svc->ReadToEnd(notify);
  } catch (const std::exception& e) {
    LogException("Восстановление БД", e, TLogCategory::CORE);
    throw;
  }
  LogI("Восстановление БД успешно завершено", TLogCategory::CORE);
}

void TKvDb::CompressDatabase(const std::string& location, const TServiceNotify& validateNotify,
                             const TServiceNotify& notify, const std::function<void()>& checkpoint) {
  auto say = [&](const std::string& text) {
    if (notify) notify(text);
  };
  const std::string loc = CorrectIfLocalConnection(location);
  std::string server, file;
  SplitLocation(loc, server, file);
  const std::filesystem::path db(TFileUtils::ToFullName(file));
  const std::string archive =
      (db.parent_path() / (db.stem().string() + FormatStamp(Now()) + ".fbkp")).string();

  // The connection is closed for the work and opened again however it ends.
  TKvDb* own = SearchThreadConn(false);
  if (own != nullptr) own->Close();
  struct TReopen {
    TKvDb* db;
    ~TReopen() {
      if (db != nullptr) db->Open();
    }
  } reopen{own};

  say("Оптимизация базы данных запущена на выполнение");
  say("Выполняю проверку структуры БД на наличие ошибок..");
  Validate(location, validateNotify);
  if (checkpoint) checkpoint();

  // The archive is written beside the database, so that is the disk that must hold it.
  const int64_t total = TotalSize(file);
  const int64_t free = TFileUtils::GetDriveFreeSpace(db.parent_path().string());
  if (free >= 0 && free < total)
    throw EKvException(Format("На диске %s недостаточно места!", db.parent_path().string().c_str()));

  say("Приступаю к упаковке..");
  BackupDatabase(location, archive, notify);
  if (checkpoint) {
    try {
      checkpoint();
    } catch (...) {
      RemoveArchive(archive);
      throw;
    }
  }

  // The database file stays aside (renamed, no copy) until the restored one is complete; a failed
  // restore puts it back and keeps the archive.
  const bool localFile = server.empty() && Exists(db.string());
  const std::string aside = db.string() + ".optimizing";
  if (localFile) {
    std::error_code ec;
    std::filesystem::rename(db, aside, ec);
    if (ec) throw EInOutError("Невозможно переименовать файл " + db.string(), ec.value());
  }
  try {
    say("Приступаю к распаковке..");
    RestoreDatabase(archive, location, notify);
  } catch (...) {
    if (localFile) {
      std::error_code ec;
      std::filesystem::remove(db, ec);
      std::filesystem::rename(aside, db, ec);
      LogEF(TLogCategory::CORE, "Оптимизация прервана, база данных возвращена, архив сохранен [%s]", archive.c_str());
    }
    throw;
  }
  if (localFile) std::remove(aside.c_str());
  RemoveArchive(archive);
  if (own != nullptr) own->Open();
  reopen.db = nullptr;
  say("Оптимизация базы данных успешно завершена");
}

}  // namespace kv
