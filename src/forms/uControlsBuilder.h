#pragma once
// The conclusion form on the screen (TControlsBuilder): the entries of a conclusion metadata text as
// labels, combo boxes (plain edit fields when they have no items) and memos inside a scroll box,
// and the result text read from them or put back into them.
#include <QObject>
#include <string>
#include <vector>

#include "uConclusionBuilder.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QWidget;

namespace kv {

class TControlsBuilder : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 22;
  static constexpr int kMemoHeight = 66;

  // The vocabulary is the caller's (not owned) and is read at each SetMetaData.
  TControlsBuilder(QScrollArea* container, const TVocabulary* vocabulary);
  ~TControlsBuilder() override;

  void SetParent(QScrollArea* container);
  void SetMetaData(const std::string& text);
  const std::string& MetaData() const { return FForm.MetaData(); }
  std::string GetResultText();
  void SetResultText(const std::string& text);

  // The entries' widgets (label; combo or memo or none).
  int EntryCount() const { return static_cast<int>(FWidgets.size()); }
  QLabel* EntryLabel(int i) const { return FWidgets.at(static_cast<size_t>(i)).Label; }
  QComboBox* EntryCombo(int i) const { return FWidgets.at(static_cast<size_t>(i)).Combo; }
  QPlainTextEdit* EntryMemo(int i) const { return FWidgets.at(static_cast<size_t>(i)).Memo; }
  // Places the widgets for the container's current width.
  void Relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets {
    QLabel* Label = nullptr;
    QComboBox* Combo = nullptr;
    QPlainTextEdit* Memo = nullptr;
  };
  void Collect();
  void Show();

  QScrollArea* FContainer = nullptr;
  QWidget* FInner = nullptr;
  const TVocabulary* FVocabulary;
  TConclusionForm FForm;
  std::vector<TWidgets> FWidgets;
};

}  // namespace kv
