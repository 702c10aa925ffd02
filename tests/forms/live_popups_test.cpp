// The live window's pressure and power popups, offscreen through their controls: what the pressure
// fields refuse and report, the idle close, the power steps, the stage list, the page kept in the
// configuration and the close when the pointer leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

#include "../utils/kv_tempdir_testing.h"
#include "fBPEditor.h"
#include "fPowerEditor.h"
#include "forms_testing.h"
#include "kv_config.h"
#include "modal_driver_testing.h"
#include "uPressureEntry.h"

namespace kv {
namespace {

// Point each popup is opened at. The pressure test checks that the window lands exactly there.
const QPoint kAt(100, 100);

// One editor per test, possibly opened several times. Every reported pair is appended to
// FReported, so tests can check how often the callback ran and with which values.
class BPEditorTest : public ::testing::Test {
 protected:
  // Opens the popup with 120/80, reporting into FReported.
  void Open() {
    FEditor.Execute(120, 80, [this](int s, int d) { FReported.emplace_back(s, d); }, kAt);
    // Waits for activation, so the focus and selection checks that follow see the window fully up.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FEditor));
  }
  // Return is what makes the editor check a field. With enter false the text is typed but not
  // checked.
  void Type(QLineEdit* field, const QString& text, bool enter = true) {
    testing::TypeText(field, text);
    if (enter) QTest::keyClick(field, Qt::Key_Return);
  }

  TBPEditorF FEditor;
  std::vector<std::pair<int, int>> FReported;
};

TEST_F(BPEditorTest, OpensAtThePointWithTheFirstFieldSelected) {
  Open();
  EXPECT_EQ(FEditor.windowTitle(), QStringLiteral("Редактирование АД"));
  EXPECT_EQ(FEditor.pos(), kAt);
  EXPECT_EQ(FEditor.lbSlash->text(), QStringLiteral("/"));
  EXPECT_EQ(FEditor.edDiastolic->text(), QStringLiteral("80"));
  EXPECT_EQ(FEditor.focusWidget(), FEditor.edSystolic);
  EXPECT_EQ(FEditor.edSystolic->selectedText(), QStringLiteral("120"));
  EXPECT_TRUE(FEditor.TimerActive());
  EXPECT_FALSE(FEditor.IsOk());
  for (QWidget* w : {static_cast<QWidget*>(FEditor.edSystolic), static_cast<QWidget*>(FEditor.edDiastolic)})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  testing::SaveScreenshot(&FEditor, "bp_editor");
}

TEST_F(BPEditorTest, RefusesWhatIsNotAPlausiblePairAndKeepsTheFieldSelected) {
  // The implausible-pair message is taken from CheckPressure itself rather than spelled out. This
  // relies on 5000/80 yielding a message.
  const std::string implausible = *CheckPressure(5000, 80);
  struct TCase {
    const char *Systolic, *Diastolic;  // nullptr: Enter in the first field only
    std::string Message;
    bool OnSystolic;
    QString Selected;
  };
  // Non-numbers give kPressureInputError in the field they were typed into. Out-of-range numbers,
  // or a diastolic above the systolic as in 80/120, give the implausible message. For a bad
  // systolic the systolic field stays selected; for the inverted pair the diastolic field does.
  const TCase cases[] = {
      {"abc", nullptr, kPressureInputError, true, "abc"},
      {"120", "x", kPressureInputError, false, "x"},
      {"5000", "80", implausible, true, "5000"},
      {"80", "120", implausible, false, "120"},
      {"-120", "80", implausible, true, "-120"},
  };
  for (const TCase& c : cases) {
    Open();
    // A fresh driver per case collects the message-box texts, and each case must raise exactly one
    // box.
    testing::TModalDriver boxes;
    Type(FEditor.edSystolic, c.Systolic);
    if (c.Diastolic) Type(FEditor.edDiastolic, c.Diastolic);
    ASSERT_EQ(boxes.Texts().size(), 1u) << c.Systolic;
    EXPECT_EQ(boxes.Texts()[0], c.Message) << c.Systolic;
    EXPECT_TRUE(FEditor.isVisible()) << c.Systolic;
    QLineEdit* field = c.OnSystolic ? FEditor.edSystolic : FEditor.edDiastolic;
    EXPECT_EQ(FEditor.focusWidget(), field) << c.Systolic;
    EXPECT_EQ(field->selectedText(), c.Selected) << c.Systolic;
    EXPECT_TRUE(FEditor.TimerActive()) << c.Systolic;
    // Hidden so the next Open starts afresh. No pair may be reported in any case.
    FEditor.hide();
  }
  EXPECT_TRUE(FReported.empty());
}

TEST_F(BPEditorTest, EnterTwiceReportsThePairOnceAndEscapeNothing) {
  Open();
  // After 130 and Return, focus moves to the diastolic field with its old 80 selected. The
  // surrounding spaces in " 85 " are still accepted, and 130/85 is reported once.
  Type(FEditor.edSystolic, "130");
  EXPECT_EQ(FEditor.focusWidget(), FEditor.edDiastolic);
  EXPECT_EQ(FEditor.edDiastolic->selectedText(), QStringLiteral("80"));
  Type(FEditor.edDiastolic, " 85 ");
  EXPECT_FALSE(FEditor.isVisible());
  EXPECT_FALSE(FEditor.TimerActive());
  EXPECT_TRUE(FEditor.IsOk());
  EXPECT_EQ(FReported, (std::vector<std::pair<int, int>>{{130, 85}}));

  Open();
  Type(FEditor.edSystolic, "140");
  // Escape after the first Return hides the editor without reporting, so FReported keeps its
  // single pair.
  QTest::keyClick(FEditor.edDiastolic, Qt::Key_Escape);
  EXPECT_FALSE(FEditor.isVisible());
  EXPECT_FALSE(FEditor.IsOk());
  EXPECT_EQ(FReported.size(), 1u);
}

TEST_F(BPEditorTest, ClosesAfterFiveIdleTicksUnlessThePointerIsOverIt) {
  QPoint pointer;
  // Replaces the real cursor position with the test's variable, so the pointer check can be driven
  // offscreen.
  FEditor.SetPointer([&] { return pointer; });
  Open();
  const QPoint inside = FEditor.frameGeometry().center(), outside = FEditor.frameGeometry().bottomRight() + QPoint(5, 5);
  // Four ticks, a key, four more: still up; the fifth since the key closes it.
  pointer = outside;
  // Ticks are called directly instead of waiting for the timer.
  for (int i = 0; i < 4; ++i) FEditor.Tick();
  // The key press restarts the idle count. That is why four more ticks leave the editor up and the
  // fifth closes it.
  QTest::keyClick(FEditor.edSystolic, Qt::Key_Right);
  for (int i = 0; i < 4; ++i) FEditor.Tick();
  EXPECT_TRUE(FEditor.isVisible());
  FEditor.Tick();
  EXPECT_FALSE(FEditor.isVisible());
  EXPECT_FALSE(FEditor.TimerActive());

  Open();
  pointer = inside;
  // Eight ticks with the pointer inside leave it up, and then a single tick with the pointer
  // outside closes it.
  for (int i = 0; i < 8; ++i) FEditor.Tick();
  EXPECT_TRUE(FEditor.isVisible()) << "the pointer is over it";
  pointer = outside;
  FEditor.Tick();
  EXPECT_FALSE(FEditor.isVisible());
  EXPECT_TRUE(FReported.empty());
}

// Each test gets its own config file in a temporary directory, installed as the global gKVConfig
// because the editor stores its last page there. TearDown clears the global before the config
// object is destroyed.
class PowerEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    gKVConfig = FConfig.get();
    // Three stages. The second and third numbers appear in the stage list as watts and
    // minutes:seconds, so 180 shows as 03:00 and 65 as 01:05.
    FProgram.Steps = {{0, 50, 180}, {0, 75, 120}, {0, 100, 65}};
  }
  void TearDown() override { gKVConfig = nullptr; }
  void Open(TPowerEditorF& editor, int power = 130) {
    // Step index 1 preselects row 1 of the stage list. Each Apply records the editor's step and
    // power through its getters.
    editor.Execute(power, FProgram, 1, [&] { FApplied.emplace_back(editor.GetStepNum(), editor.GetPower()); }, kAt);
    // Lets the popup show before the checks run.
    QApplication::processEvents();
  }

  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
  TStressProgram FProgram;
  std::vector<std::pair<int, int>> FApplied;  // step, power
};

TEST_F(PowerEditorTest, StepsByFiveWithinItsBoundsAndListsTheStages) {
  TPowerEditorF editor;
  Open(editor);
  ASSERT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("Редактирование мощности"));
  EXPECT_EQ(editor.pages->currentIndex(), TPowerEditorF::pgPower);
  EXPECT_EQ(editor.pages->tabText(0), QStringLiteral("Изменение мощности текущей ступени"));
  EXPECT_EQ(editor.pages->tabText(1), QStringLiteral("Переход к другой ступени нагрузки"));
  ASSERT_EQ(editor.lbStages->count(), 3);
  EXPECT_EQ(editor.lbStages->item(0)->text(), QStringLiteral("1. 50 Вт, 03:00"));
  EXPECT_EQ(editor.lbStages->item(2)->text(), QStringLiteral("3. 100 Вт, 01:05"));
  EXPECT_EQ(editor.lbStages->currentRow(), 1);
  // -1 means no stage was chosen, as in the {-1, 135} reported later from the power page.
  EXPECT_EQ(editor.GetStepNum(), -1);
  EXPECT_EQ(editor.GetPower(), 130);
  testing::SaveScreenshot(&editor, "power_editor_power");

  struct TCase {
    int From;
    Qt::Key Key;
    int To;
  };
  // Up and Down move by 5 within 25 to 400 and hold at either bound. A digit key changes nothing.
  for (const TCase c : {TCase{130, Qt::Key_Up, 135}, {130, Qt::Key_Down, 125}, {395, Qt::Key_Up, 400},
                        {400, Qt::Key_Up, 400}, {30, Qt::Key_Down, 25}, {25, Qt::Key_Down, 25},
                        {130, Qt::Key_7, 130}}) {
    editor.sePower->setValue(c.From);
    QTest::keyClick(editor.sePower, c.Key);
    EXPECT_EQ(editor.GetPower(), c.To) << c.From << ' ' << c.Key;
  }
  // Out-of-range start values are clamped on Open: 10 becomes 25 and 1000 becomes 400.
  for (const auto& [in, out] : {std::pair{10, 25}, {1000, 400}}) {
    Open(editor, in);
    EXPECT_EQ(editor.GetPower(), out) << in;
  }
  for (const char* name : {"pages", "sePower", "lbStages", "btnApply", "btnClose"}) {
    const QWidget* w = editor.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
  }
}

TEST_F(PowerEditorTest, ApplyReportsTheStageOrThePowerAndTheStagePageIsRemembered) {
  {
    TPowerEditorF editor;
    Open(editor);
    // Switching the tab writes its index to the configuration right away, before any Apply.
    editor.pages->setCurrentIndex(TPowerEditorF::pgStage);
    EXPECT_EQ(gKVConfig->GetLastSelPowerTab(), 1);
    editor.lbStages->setCurrentRow(2);
    testing::SaveScreenshot(&editor, "power_editor_stages");
    // Apply on the stage page reports the chosen row 2 with the power left at 130.
    editor.btnApply->click();
    EXPECT_FALSE(editor.isVisible());
  }
  // A new editor reading the same configuration opens on the stage page stored above.
  TPowerEditorF editor;
  Open(editor);
  EXPECT_EQ(editor.pages->currentIndex(), TPowerEditorF::pgStage) << "the page shown last";
  editor.pages->setCurrentIndex(TPowerEditorF::pgPower);
  EXPECT_EQ(gKVConfig->GetLastSelPowerTab(), 0);
  QTest::keyClick(editor.sePower, Qt::Key_Up);
  // On the power page, Apply reports step -1 and the stepped-up power 135.
  editor.btnApply->click();
  EXPECT_EQ(FApplied, (std::vector<std::pair<int, int>>{{2, 130}, {-1, 135}}));

  Open(editor);
  editor.btnClose->click();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(FApplied.size(), 2u) << "closing reports nothing";
}

TEST_F(PowerEditorTest, EscapeAndThePointerOutsideCloseItButF1DoesNot) {
  TPowerEditorF editor;
  QPoint pointer;
  editor.SetPointer([&] { return pointer; });
  Open(editor);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  // F1 leaves the editor up, while Escape closes it.
  QTest::keyClick(editor.sePower, Qt::Key_F1);
  EXPECT_TRUE(editor.isVisible());
  QTest::keyClick(editor.sePower, Qt::Key_Escape);
  EXPECT_FALSE(editor.isVisible());

  Open(editor);
  EXPECT_TRUE(editor.TimerActive());
  pointer = editor.frameGeometry().center();
  // Called directly: with the pointer over the window it stays up. One pixel above and left of its
  // frame, it hides and stops its timer.
  editor.CheckPointer();
  EXPECT_TRUE(editor.isVisible());
  pointer = editor.frameGeometry().topLeft() - QPoint(1, 1);
  editor.CheckPointer();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_FALSE(editor.TimerActive());
  EXPECT_TRUE(FApplied.empty());
}

}  // namespace
}  // namespace kv
