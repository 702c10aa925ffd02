#pragma once
// The catalog's patient grid over the lazily read patient list: the view asks for more rows as it
// is scrolled towards the end of those read.
#include <QAbstractTableModel>
#include <QPixmap>
#include <cstdint>

#include "dbCatalogList.h"
#include "uDataSetModel.h"

namespace kv {

class TCatalogPatientModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TCatalogPatientModel(QObject* parent = nullptr);

  TCatalogPatientList& List() { return FList; }
  // Runs a selection; the view starts over with its first rows.
  void Open(TCatalogSelection selection, const TCatalogFilter& filter);
  void Close();
  // The row of the patient, reading on until it is found; -1 when it is not listed.
  int Find(int32_t id);
  int32_t IdAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  // Rows read by the list that the model has not announced yet.
  void Announce();

  TCatalogPatientList FList;
  int FShown = 0;
};

// The examinations grid: the lock mark in the first column (the column's text is "1" for a locked
// examination), the texts of the others as the base model reads them.
class TCatalogExamModel : public TDataSetModel {
  Q_OBJECT
 public:
  using TDataSetModel::TDataSetModel;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  mutable QPixmap FLockMark;  // drawn at the first locked row
};

}  // namespace kv
