// The live window's lead popups: the image's requests open the lead-group editors and the lead
// chooser of the complex area, and the operator's choice changes the leads shown and the lead the
// complex panel measures the ST segment on while the examination is recorded.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "fCSelect.h"
#include "fEcgRTViewer.h"
#include "fEcgViewModeEditor.h"
#include "forms_testing.h"
#include "frmEcgImage.h"
#include "screenshot_testing.h"

namespace kv {
namespace {

class LiveLeadsTest : public testing::TDbTest {};

TEST_F(LiveLeadsTest, TheImagesPopupsChooseTheShownLeadsAndTheComplexLead) {
  FConfig->SetEcgSource("serial_device_emulation");
  const int32_t exam = testing::AddExam(1, 150);
  const int32_t program = testing::AddClassicProgram(903, {50, 75}, 60);
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  TEcgRTViewerF w({});
  w.Init(exam, program);
  w.show();
  TExamGUIModel& gui = w.Run().Model().GetGUIModel();
  TEcgImage& image = w.Image()->Image();
  const QPoint at = w.mapToGlobal(QPoint(300, 400));
  ASSERT_EQ(gui.GetCurrCmlxChIdx(), 10) << "V5 at the start";

  // The complex lead: the chooser at the pointer, a button picks V2.
  emit w.Image()->leadChooserRequested(at);
  auto* chooser = w.findChild<TCSelectF*>(QStringLiteral("TCSelectF"));
  ASSERT_NE(chooser, nullptr) << "the live window opens no lead chooser";
  ASSERT_TRUE(chooser->isVisible());
  testing::SaveScreenshot(&w, "live_leadchooser_window");
  testing::SaveScreenshot(chooser, "live_leadchooser");
  chooser->TwelveButtons()[7]->click();
  EXPECT_EQ(gui.GetCurrCmlxChIdx(), 7);
  EXPECT_FALSE(chooser->isVisible());

  // The leads of the ECG area: "V1, V2, V3" shows V1 and not I.
  emit w.Image()->leadGroupEditorRequested(at);
  auto* groups = w.findChild<TEcgViewModeEditorF*>(QStringLiteral("TEcgViewModeEditorF"));
  ASSERT_NE(groups, nullptr) << "the live window opens no lead-group editor";
  ASSERT_TRUE(TEcgViewModeEditorF::IsFormVisible(&w));
  groups->Buttons()[2]->click();
  EXPECT_EQ(gui.GetEcgViewIdx(), 2);
  EXPECT_EQ(image.LeadCenter(0), 0.0) << "lead I is no longer drawn";
  EXPECT_GT(image.LeadCenter(6), 0.0) << "V1 is drawn";

  // The averaged-complex area: "V1 -- V6".
  emit w.Image()->mLeadGroupEditorRequested(at);
  auto* mGroups = w.findChild<TMEcgViewModeEditorF*>(QStringLiteral("TMEcgViewModeEditorF"));
  ASSERT_NE(mGroups, nullptr) << "the live window opens no lead-group editor of the averaged complexes";
  ASSERT_TRUE(mGroups->isVisible());
  mGroups->Buttons()[2]->click();
  EXPECT_EQ(gui.GetCurrMEcgViewIdx(), 2);
}

}  // namespace
}  // namespace kv
