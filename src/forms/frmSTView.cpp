/*
 * Fills the table with ST values, one row per lead and one column per stage, computed by STCell
 * from the snapshot list and formatted with the current TSTViewOpts. Each item also carries an
 * alarm flag in its own role. A delegate paints every cell itself: the current row and column are
 * shaded, alarm text is red, and the current cell is bold and framed. SetPhoto rereads the options
 * and the lead count, rebuilds through ToGUI and picks a cell. RefreshLead rewrites one row while
 * the table's shape still matches, and otherwise rebuilds.
 */
#include "frmSTView.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "kv_graphics.h"

namespace kv {

namespace {

// Holds the bool set from TSTCell::Alarm in ToGUI and RefreshLead; the delegate reads it.
constexpr int kAlarmRole = Qt::UserRole + 1;

class TSTCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The constructor creates the delegate with the table as its parent; this cast depends on
    // that.
    const auto* grid = static_cast<const QTableWidget*>(parent());
    const int row = grid->currentRow(), col = grid->currentColumn();
    const bool inRow = index.row() == row, inCol = index.column() == col;
    const bool selected = inRow && inCol;
    p->save();
    p->fillRect(option.rect, inRow || inCol ? QColor(192, 192, 192) : QColor(Qt::white));
    // Red for an alarm wins over everything else; other cells in the current row are black, and
    // the rest grey.
    QColor text = index.data(kAlarmRole).toBool() ? QColor(255, 0, 0) : inRow ? QColor(Qt::black) : QColor(128, 128, 128);
    p->setPen(text);
    QFont f = option.font;
    f.setBold(selected);
    p->setFont(f);
    p->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    if (selected) {
      const QRect r = option.rect.adjusted(1, 1, -1, -1);
      p->setPen(Qt::black);
      p->setBrush(Qt::white);
      // The frame is inset by one pixel and given as left, top, and one past its right and bottom
      // edges.
      DrawSelection(*p, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, 0);
    }
    p->restore();
  }
};

}  // namespace

TSTViewFrame::TSTViewFrame(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("STViewFrame"));
  setAccessibleName(QStringLiteral("Смещение сегмента ST по отведениям и ступеням"));
  setItemDelegate(new TSTCellDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setDefaultSectionSize(70);
  // The whole viewport repaints on every move, because the shading of an entire row and column
  // follows the current cell. CellSelected is emitted only when both indices are valid; a cleared
  // table reports -1.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    viewport()->update();
    if (row >= 0 && col >= 0) emit CellSelected(row, col);
  });
}

void TSTViewFrame::SetPhoto(const TPhotoList* photos) {
  FPhotos = photos;
  // Relative view is the user's toggle and survives a reload; every other option is read from the
  // configuration again.
  const bool relative = FOpts.RelativeView;
  FOpts = TSTViewOpts::FromConfig(relative);
  // The lead count comes from the first snapshot; a null or empty list gives no rows.
  FLeadCount = photos && !photos->IsEmpty() ? photos->First()->GetNature().LeadCount : 0;
  ToGUI();
  if (FLeadCount > 0) {
    int lead = 0, stage = 0;
    // FirstAlarmCell writes the chosen lead and stage into the zero-initialised pair; SelectCell
    // then checks they are in range.
    FirstAlarmCell(*photos, FLeadCount, FOpts, lead, stage);
    SelectCell(lead, stage);
  }
}

void TSTViewFrame::SelectCell(int lead, int stage) {
  // Out-of-range requests are ignored and the current cell stays.
  if (lead >= 0 && stage >= 0 && lead < rowCount() && stage < columnCount()) setCurrentCell(lead, stage);
}

void TSTViewFrame::ToGUI() {
  const int stages = FPhotos ? FPhotos->Count() : 0;
  // Blocking signals keeps the resize and refill from emitting currentCellChanged, and so
  // CellSelected, halfway through a rebuild.
  const QSignalBlocker block(this);
  setRowCount(FLeadCount);
  setColumnCount(stages);
  // Without snapshots the table keeps its lead rows but has no columns.
  if (stages == 0) return;
  const TEcgNature nature = FPhotos->First()->GetNature();
  QStringList rows, cols;
  // Lead names come from the same first snapshot whose LeadCount set FLeadCount.
  for (int l = 0; l < FLeadCount; ++l) rows << QString::fromStdString(nature.LeadNames[static_cast<size_t>(l)]);
  for (int s = 0; s < stages; ++s) cols << QString::fromStdString(StageColumnHeader(*FPhotos, s));
  setVerticalHeaderLabels(rows);
  setHorizontalHeaderLabels(cols);
  for (int l = 0; l < FLeadCount; ++l)
    for (int s = 0; s < stages; ++s) {
      const TSTCell c = STCell(*FPhotos, s, l, FOpts);
      auto* item = new QTableWidgetItem(QString::fromStdString(FormatSTCell(c, FOpts.ShowJ)));
      item->setData(kAlarmRole, c.Alarm != 0);
      setItem(l, s, item);
    }
  viewport()->update();
}

void TSTViewFrame::RefreshLead(int lead) {
  const int stages = FPhotos ? FPhotos->Count() : 0;
  // A lead outside the table, or a stage count that differs from the columns, falls back to a full
  // rebuild.
  if (lead < 0 || lead >= rowCount() || columnCount() != stages) {
    ToGUI();
    return;
  }
  const QSignalBlocker block(this);
  for (int s = 0; s < stages; ++s) {
    const TSTCell c = STCell(*FPhotos, s, lead, FOpts);
    QTableWidgetItem* cell = item(lead, s);
    // An empty slot gets a new item, so the text and alarm flag can be written in one pass.
    if (cell == nullptr) {
      cell = new QTableWidgetItem;
      setItem(lead, s, cell);
    }
    cell->setText(QString::fromStdString(FormatSTCell(c, FOpts.ShowJ)));
    cell->setData(kAlarmRole, c.Alarm != 0);
  }
  viewport()->update();
}

void TSTViewFrame::SetRelativeView(bool relative) {
  FOpts.RelativeView = relative;
  ToGUI();
}

}  // namespace kv
