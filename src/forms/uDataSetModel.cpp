/*
 * Shows a dataset as a read-only table of strings cached at Reload. Each cell comes from its
 * column's Text function or from the field's string value. Bind connects the view's current row to
 * the dataset cursor, SelectCursorRow pushes the cursor back to the view, and FSyncing stops that
 * push from echoing back as a cursor move.
 */
#include "uDataSetModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace kv {

TDataSetModel::TDataSetModel(TDataSet& ds, std::vector<TColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), FDs(ds), FColumns(std::move(columns)) {}

void TDataSetModel::Reload() {
  beginResetModel();
  FRows.clear();
  if (FDs.Active() && !FDs.IsEmpty()) {
    // Reading the rows must not look like the user scrolling: the scroll handlers stay quiet.
    const int pos = FDs.RecNo();
    auto before = std::move(FDs.BeforeScroll);
    auto after = std::move(FDs.AfterScroll);
    FDs.BeforeScroll = nullptr;
    FDs.AfterScroll = nullptr;
    for (int i = 0; i < FDs.RecordCount(); ++i) {
      FDs.MoveTo(i);
      std::vector<QString> row;
      row.reserve(FColumns.size());
      for (const TColumn& c : FColumns)
        row.push_back(c.Text ? c.Text(FDs) : QString::fromStdString(FDs.Value(c.Field).AsString()));
      FRows.push_back(std::move(row));
    }
    FDs.MoveTo(pos);
    FDs.BeforeScroll = std::move(before);
    FDs.AfterScroll = std::move(after);
  }
  endResetModel();
  // After the reset the view has no current row, so it is set again from the cursor.
  SelectCursorRow();
}

void TDataSetModel::Bind(QAbstractItemView* view) {
  FView = view;
  view->setModel(this);
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // FSyncing skips the changes SelectCursorRow makes itself; the signal fires only when
            // MoveTo succeeds onto a different record.
            if (FSyncing || !current.isValid() || !FDs.Active()) return;
            if (current.row() != FDs.RecNo() && FDs.MoveTo(current.row())) emit CurrentRowChanged(current.row());
          });
  SelectCursorRow();
}

void TDataSetModel::SelectCursorRow() {
  if (!FView || !FView->selectionModel()) return;
  const int row = FDs.Active() ? FDs.RecNo() : -1;
  FSyncing = true;
  // A cursor outside the cached rows, or an inactive dataset, leaves nothing selected.
  if (row >= 0 && row < rowCount())
    FView->selectionModel()->setCurrentIndex(index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    FView->selectionModel()->clearSelection();
  FSyncing = false;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  // Only the display and accessible-text roles carry the cell string; every other role gets an
  // empty value.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  return FRows.at(static_cast<size_t>(index.row())).at(static_cast<size_t>(index.column()));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < columnCount())
    return FColumns[static_cast<size_t>(section)].Title;
  return {};
}

}  // namespace kv
