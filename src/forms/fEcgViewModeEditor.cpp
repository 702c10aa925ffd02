/*
 * Builds the lead-group popups. The shared base lays out one checkable, mutually exclusive button
 * per caption, and each subclass supplies its caption list and the getter and setter it uses on
 * the GUI model. Execute finds the window's popup by object name among the window's direct
 * children and creates it on first use. Show then stores the GUI model, checks the current group's
 * button and places the popup. A click writes the button's index back through Choose and hides the
 * popup.
 */
#include "fEcgViewModeEditor.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "kv_guiclasses.h"
#include "uExamGUIModel.h"

namespace kv {

TLeadGroupPopup::TLeadGroupPopup(const char* name, const std::vector<QString>& captions, QWidget* owner)
    : TAutoHidePopup(owner) {
  // Execute looks the popup up by this name, so each subclass passes its own class name here.
  setObjectName(QString::fromLatin1(name));
  setAccessibleName(QStringLiteral("Отведения"));
  setWindowTitle(QStringLiteral("Отведения"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* b = new QPushButton(captions[i], this);
    b->setObjectName(QStringLiteral("btnGroup%1").arg(i));
    b->setAccessibleName(captions[i]);
    b->setCheckable(true);
    // All buttons share this popup as parent, so checking one unchecks the others.
    b->setAutoExclusive(true);
    layout->addWidget(b);
    FButtons.push_back(b);
    // The button's index is the group value, so the fourth button sets 3. Before the first Show
    // there is no model, and a click only hides the popup.
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (FGui != nullptr) Choose(*FGui, static_cast<int>(i));
      hide();
    });
  }
  adjustSize();
}

// Returns -1 when the model's value matches no button, for example 7 against six buttons.
int TLeadGroupPopup::Marked() const {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TLeadGroupPopup::Show(TExamGUIModel& gui, QPoint globalPos) {
  // The pointer is kept for the click handlers until the next Show replaces it.
  FGui = &gui;
  const int current = Current(gui);
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->setChecked(static_cast<int>(i) == current);
  ShowAt(globalPos, globalPos);
}

// ---- the ECG area ----

const std::vector<QString>& TEcgViewModeEditorF::Captions() {
  // Built once on first call. The order gives the values 0..5 that the model's index uses.
  static const std::vector<QString> captions{QStringLiteral("I, II, III"), QStringLiteral("aVL, aVR, aVF"),
                                             QStringLiteral("V1, V2, V3"), QStringLiteral("V4, V5, V6"),
                                             QStringLiteral("II, V2, V5"), QStringLiteral("ВСЕ ОТВЕДЕНИЯ")};
  return captions;
}

TEcgViewModeEditorF::TEcgViewModeEditorF(QWidget* window)
    : TLeadGroupPopup("TEcgViewModeEditorF", Captions(), window) {}

TEcgViewModeEditorF* TEcgViewModeEditorF::Execute(QWidget* window, TExamGUIModel& gui, QPoint globalPos) {
  // Only a direct child counts, so each window gets its own popup.
  auto* popup = window->findChild<TEcgViewModeEditorF*>(QStringLiteral("TEcgViewModeEditorF"),
                                                        Qt::FindDirectChildrenOnly);
  // The window is the Qt parent, so the popup lives as long as the window and is reused
  // afterwards.
  if (popup == nullptr) popup = new TEcgViewModeEditorF(window);
  popup->Show(gui, globalPos);
  return popup;
}

bool TEcgViewModeEditorF::IsFormVisible(QWidget* window) {
  const auto* popup = window->findChild<TEcgViewModeEditorF*>(QStringLiteral("TEcgViewModeEditorF"),
                                                              Qt::FindDirectChildrenOnly);
  // False when the popup was never made.
  return popup != nullptr && popup->isVisible();
}

int TEcgViewModeEditorF::Current(const TExamGUIModel& gui) const {
  return gui.GetEcgViewIdx();
}
void TEcgViewModeEditorF::Choose(TExamGUIModel& gui, int value) const {
  gui.SetEcgViewIdx(value);
}

// ---- the averaged-complex area ----

const std::vector<QString>& TMEcgViewModeEditorF::Captions() {
  // Five groups, values 0..4, for the averaged-complex area.
  static const std::vector<QString> captions{QStringLiteral("I -- III"), QStringLiteral("I -- aVF"),
                                             QStringLiteral("V1 -- V6"), QStringLiteral("II, V2, V5"),
                                             QStringLiteral("ВСЕ ОТВЕДЕНИЯ")};
  return captions;
}

TMEcgViewModeEditorF::TMEcgViewModeEditorF(QWidget* window)
    : TLeadGroupPopup("TMEcgViewModeEditorF", Captions(), window) {}

TMEcgViewModeEditorF* TMEcgViewModeEditorF::Execute(QWidget* window, TExamGUIModel& gui, QPoint globalPos) {
  auto* popup = window->findChild<TMEcgViewModeEditorF*>(QStringLiteral("TMEcgViewModeEditorF"),
                                                         Qt::FindDirectChildrenOnly);
  if (popup == nullptr) popup = new TMEcgViewModeEditorF(window);
  popup->Show(gui, globalPos);
  return popup;
}

int TMEcgViewModeEditorF::Current(const TExamGUIModel& gui) const {
  return gui.GetCurrMEcgViewIdx();
}
void TMEcgViewModeEditorF::Choose(TExamGUIModel& gui, int value) const {
  gui.SetCurrMEcgViewIdx(value);
}

}  // namespace kv
