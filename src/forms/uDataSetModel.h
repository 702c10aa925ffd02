#pragma once
// A table model over a data module's dataset for the grids of the windows. The shown texts are
// read when the dataset is (re)opened; the dataset's cursor follows the grid's current row.
#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "dbDataSet.h"

class QAbstractItemView;

namespace kv {

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // The text of one cell of the current row.
  using TCellText = std::function<QString(TDataSet&)>;
  struct TColumn {
    QString Title;
    std::string Field;   // shown as text when Text is not set
    TCellText Text;
  };

  TDataSetModel(TDataSet& ds, std::vector<TColumn> columns, QObject* parent = nullptr);

  // Reads the rows again (after the dataset was opened, posted or a row deleted) and puts the
  // bound view's current row on the dataset's cursor.
  void Reload();
  // Makes the view show this model; its current row moves the dataset's cursor from then on.
  void Bind(QAbstractItemView* view);
  TDataSet& DataSet() { return FDs; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
  // The dataset's cursor moved to another row through the view.
  void CurrentRowChanged(int recNo);

private:
  void SelectCursorRow();

  TDataSet& FDs;
  std::vector<TColumn> FColumns;
  std::vector<std::vector<QString>> FRows;
  QPointer<QAbstractItemView> FView;
  bool FSyncing = false;
};

}  // namespace kv
