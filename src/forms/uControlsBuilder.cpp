/*
 * Builds a conclusion form's widgets on a holder widget inside a scroll area and moves text
 * between those widgets and the form. SetMetaData rebuilds FWidgets, index-aligned with the form's
 * entries. Relayout places the widgets by viewport width and runs again on each viewport resize
 * through the event filter. GetResultText and SetResultText first collect the widgets' text, so
 * edits reach the form.
 */
#include "uControlsBuilder.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace kv {

TControlsBuilder::TControlsBuilder(QScrollArea* container, const TVocabulary* vocabulary) : FVocabulary(vocabulary) {
  SetParent(container);
}

TControlsBuilder::~TControlsBuilder() = default;

void TControlsBuilder::SetParent(QScrollArea* container) {
  // Moving to another container drops the filter from the old viewport, so its resizes no longer
  // relayout this form.
  if (FContainer != nullptr) FContainer->viewport()->removeEventFilter(this);
  FContainer = container;
  if (FContainer == nullptr) return;
  // Not resizable: the holder keeps the size Relayout gives it, and the scroll area scrolls when
  // the holder is taller than the viewport.
  FContainer->setWidgetResizable(false);
  FContainer->viewport()->installEventFilter(this);
}

void TControlsBuilder::SetMetaData(const std::string& text) {
  static const TVocabulary kNone;
  FForm.SetMetaData(text, FVocabulary != nullptr ? *FVocabulary : kNone);
  FWidgets.clear();
  if (FContainer == nullptr) return;
  // Every control of the previous form goes with its holder.
  delete FContainer->takeWidget();
  FInner = new QWidget;
  FInner->setObjectName(QStringLiteral("pnlConclusionForm"));
  int n = 0;
  for (const TConclusionEntry& e : FForm.Entries()) {
    TWidgets w;
    const QString label = QString::fromStdString(e.Label);
    w.Label = new QLabel(label + QStringLiteral(" "), FInner);
    w.Label->setObjectName(QStringLiteral("lblEntry%1").arg(n));
    // A memo's label spans the full width above its memo, so it aligns left; other labels end
    // beside their combo.
    w.Label->setAlignment((e.Field == TConclusionEntry::Memo ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (e.Field == TConclusionEntry::Combo) {
      w.Combo = new QComboBox(FInner);
      w.Combo->setObjectName(QStringLiteral("cbEntry%1").arg(n));
      w.Combo->setAccessibleName(label);
      w.Combo->setEditable(true);
      w.Combo->setInsertPolicy(QComboBox::NoInsert);
      for (const std::string& item : e.Items) w.Combo->addItem(QString::fromStdString(item));
      // Without items a plain edit field: nothing to drop down.
      if (e.Items.empty())
        w.Combo->setStyleSheet(QStringLiteral("QComboBox { padding-right: 2px; } QComboBox::drop-down { "
                                              "subcontrol-origin: padding; subcontrol-position: top right; "
                                              "width: 0px; border: none; }"));
      w.Label->setBuddy(w.Combo);
    } else if (e.Field == TConclusionEntry::Memo) {
      w.Memo = new QPlainTextEdit(FInner);
      w.Memo->setObjectName(QStringLiteral("mmEntry%1").arg(n));
      w.Memo->setAccessibleName(label);
      w.Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w.Label->setBuddy(w.Memo);
    }
    FWidgets.push_back(w);
    ++n;
  }
  Show();
  FContainer->setWidget(FInner);
  Relayout();
}

void TControlsBuilder::Relayout() {
  if (FContainer == nullptr || FInner == nullptr) return;
  // At least 120 pixels. For example, a 600-pixel viewport gives a label column of 400 and a combo
  // of 200, or 165 (200 / 6 * 5 in integer steps) when the combo has no items.
  const int client = std::max(120, FContainer->viewport()->width());
  const int labelW = client * 2 / 3;
  int y = 0;
  for (TWidgets& w : FWidgets) {
    // Each entry starts a 22-pixel row, and a memo adds a 66-pixel box under its label, so one
    // combo entry followed by one memo entry ends at y = 110.
    w.Label->setGeometry(0, y, w.Memo != nullptr ? client : labelW, kRowHeight);
    y += kRowHeight;
    if (w.Memo != nullptr) {
      w.Memo->setGeometry(0, y, client, kMemoHeight);
      y += kMemoHeight;
    }
    if (w.Combo != nullptr) {
      // Widened to the client's edge; without items a plain edit field of five sixths of that.
      int width = client - labelW;
      if (w.Combo->count() == 0) width = width / 6 * 5;
      w.Combo->setGeometry(labelW, y - kRowHeight, width, kRowHeight);
    }
  }
  FInner->resize(client, std::max(y, 1));
}

bool TControlsBuilder::eventFilter(QObject* watched, QEvent* event) {
  if (FContainer != nullptr && watched == FContainer->viewport() && event->type() == QEvent::Resize) Relayout();
  return QObject::eventFilter(watched, event);
}

void TControlsBuilder::Collect() {
  auto& entries = FForm.Entries();
  for (size_t i = 0; i < entries.size() && i < FWidgets.size(); ++i) {
    if (FWidgets[i].Combo != nullptr) entries[i].Text = FWidgets[i].Combo->currentText().toStdString();
    if (FWidgets[i].Memo != nullptr) {
      QString t = FWidgets[i].Memo->toPlainText();
      // The form's text keeps line breaks as CR LF; Show turns them back into LF for the memo.
      t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      entries[i].Text = t.toStdString();
    }
  }
}

void TControlsBuilder::Show() {
  const auto& entries = FForm.Entries();
  for (size_t i = 0; i < entries.size() && i < FWidgets.size(); ++i) {
    QString t = QString::fromStdString(entries[i].Text);
    if (FWidgets[i].Combo != nullptr) {
      // Index -1 first, so the stored text is shown as typed even when it matches no item, and it
      // is left unselected.
      FWidgets[i].Combo->setCurrentIndex(-1);
      FWidgets[i].Combo->setEditText(t);
      if (FWidgets[i].Combo->lineEdit() != nullptr) FWidgets[i].Combo->lineEdit()->deselect();
    }
    if (FWidgets[i].Memo != nullptr) {
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      FWidgets[i].Memo->setPlainText(t);
    }
  }
}

std::string TControlsBuilder::GetResultText() {
  Collect();
  return FForm.GetResultText();
}

void TControlsBuilder::SetResultText(const std::string& text) {
  // The current widget text goes into the form before the result text is applied, and then
  // everything is shown again.
  Collect();
  FForm.SetResultText(text);
  Show();
}

}  // namespace kv
