/*
 * Table models for the catalog's grids. TCatalogPatientModel shows a lazily read
 * TCatalogPatientList as three columns. FShown counts the rows the views have been told of, and it
 * can trail FList.Count() until Announce reports the newer rows with an insert signal. Open and
 * Close reset the whole model, while Find and fetchMore read further into the list and then
 * announce what arrived. TCatalogExamModel changes only the first column of its dataset model,
 * turning that column's text into a lock picture and a tooltip.
 */
#include "fCatalogModels.h"

#include <QPixmap>
#include <QTimer>

#include "kv_glyphs.h"
#include "kv_log.h"
#include "kv_msgdlg.h"

namespace kv {

TCatalogPatientModel::TCatalogPatientModel(QObject* parent) : QAbstractTableModel(parent) {}

void TCatalogPatientModel::Open(TCatalogSelection selection, const TCatalogFilter& filter) {
  // FShown is zeroed inside the reset, so a failed Open leaves a closed list and a model with no
  // rows before the exception is rethrown.
  beginResetModel();
  FShown = 0;
  try {
    FList.Open(selection, filter);
  } catch (...) {
    FList.Close();
    endResetModel();
    throw;
  }
  // Rows read by Open become visible inside the reset itself, so no insert signal is needed for
  // them.
  FShown = FList.Count();
  endResetModel();
}

void TCatalogPatientModel::Close() {
  beginResetModel();
  FList.Close();
  FShown = 0;
  endResetModel();
}

void TCatalogPatientModel::Announce() {
  // Nothing is signalled when the list has no rows beyond FShown. For example, FShown 50 and Count
  // 80 insert rows 50..79 and set FShown to 80.
  if (FList.Count() <= FShown) return;
  beginInsertRows({}, FShown, FList.Count() - 1);
  FShown = FList.Count();
  endInsertRows();
}

int TCatalogPatientModel::Find(int32_t id) {
  // The list may read on while it searches, so the rows it read are announced before the caller
  // uses the returned row, which may be -1.
  const int row = FList.Find(id);
  Announce();
  return row;
}

int32_t TCatalogPatientModel::IdAt(int row) const {
  // A row the list has read but not yet announced yields -1, the same as a row out of range.
  return row >= 0 && row < FShown ? FList.Row(row).Id : -1;
}

int TCatalogPatientModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: a valid parent has no children.
  return parent.isValid() ? 0 : FShown;
}

int TCatalogPatientModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant TCatalogPatientModel::data(const QModelIndex& index, int role) const {
  // Rows past FShown are not yet known to the view. Only the display and accessible-text roles
  // carry the three texts.
  if (!index.isValid() || index.row() >= FShown ||
      (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
    return {};
  const TCatalogPatientRow& r = FList.Row(index.row());
  switch (index.column()) {
    case 0:
      return QString::number(r.Id);
    case 1:
      return QString::fromStdString(r.Name);
    default:
      return QString::fromStdString(r.DateBirdth);
  }
}

QVariant TCatalogPatientModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  switch (section) {
    case 0:
      return QStringLiteral("№ п.п.");
    case 1:
      return QStringLiteral("Ф.И.О. пациента");
    case 2:
      return QStringLiteral("Дата рождения");
    default:
      return {};
  }
}

bool TCatalogPatientModel::canFetchMore(const QModelIndex& parent) const {
  // More can be read only while the list is open and has not reached its end.
  return !parent.isValid() && FList.Active() && !FList.AtEnd();
}

void TCatalogPatientModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid()) return;
  // Asked for by the view while it lays itself out: a failure is reported, never thrown through it.
  try {
    FList.FetchMore();
  } catch (const std::exception& e) {
    LogException("Чтение списка пациентов", e, TLogCategory::DB);
    // The message waits for a zero-time timer, so it opens after the view's layout call has
    // returned. The text is copied because the exception is gone when the lambda runs.
    QTimer::singleShot(0, this, [text = std::string(e.what())] { TMsgDlg::ShowE(text); });
  }
  // Rows read before a failure are still announced.
  Announce();
}

QVariant TCatalogExamModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() != 0) return TDataSetModel::data(index, role);
  // An examination counts as locked only when column 0's display text is exactly "1".
  const bool locked = TDataSetModel::data(index, Qt::DisplayRole).toString() == QLatin1String("1");
  // Every other role of column 0 is empty, so the "1" text itself is never shown.
  switch (role) {
    case Qt::DecorationRole:
      if (!locked) return {};
      // The pixmap is drawn once, on first need, and cached in the mutable field.
      if (FLockMark.isNull()) FLockMark = LockPixmap(14);
      return FLockMark;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
      return locked ? QStringLiteral("Обследование заблокировано") : QVariant();
    default:
      return {};
  }
}

}  // namespace kv
