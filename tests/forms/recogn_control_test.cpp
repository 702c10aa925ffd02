// The recognition review window and the beat chooser driven offscreen on stage snapshots of real
// recordings: Ctrl+arrows whatever has the focus, the buttons' questions, the headers, the grid
// following the chart, and beats unticked in the chooser.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../db/db_testing.h"
#include "../model/review_photos_testing.h"
#include "fMPickEditor.h"
#include "fRecognControl.h"
#include "forms_testing.h"
#include "frmSTView.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"

namespace kv {
namespace {

class TRecognControlTest : public testing::TDbConfigTest {
 protected:
  void SetUp() override {
    TDbConfigTest::SetUp();
    // Each test starts from three stage snapshots loaded anew.
    FPhotos = testing::ThreeLudbStages();
  }
  TPhotoList FPhotos;
};

TEST_F(TRecognControlTest, AnEmptyListRaisesTheAssertion) {
  TPhotoList empty;
  // Execute with an empty list throws EAssertionFailed.
  EXPECT_THROW(TRecognControl::Execute(empty), EAssertionFailed);
}

TEST_F(TRecognControlTest, KeysMoveTheLinesAndTheButtonsAsk) {
  TRecognControl f(FPhotos);
  f.show();
  testing::Spin(50);
  // Row 1 is the lead shown as II in the header and column 1 is the 50 W stage.
  f.STView->SelectCell(1, 1);
  EXPECT_EQ(f.lbComplexHeader->text(), QStringLiteral("Усредненный комплекс [отведение - II, мощность 50 Вт]"));
  EXPECT_EQ(f.lbChartHeader->text(), QStringLiteral("Распределение сегмента ST [отведение - II]"));
  EXPECT_FALSE(f.btnToAuto->isEnabled());
  const TWavePoints before = FPhotos[1]->GetFrd().Points[1];
  testing::SaveScreenshot(&f, "recogn_control");

  // The grid has the focus: Ctrl+Right still moves J and I.
  f.STView->setFocus();
  for (int i = 0; i < 5; ++i) QTest::keyClick(f.STView, Qt::Key_Right, Qt::ControlModifier);
  const TWavePoints after = FPhotos[1]->GetFrd().Points[1];
  const double step = 10.0 / (500 * f.Review().XScale());
  EXPECT_NEAR(after.JPoint - before.JPoint, step, 0.5 / (500 * f.Review().XScale()) + 1e-6);
  EXPECT_NEAR(after.IPoint - before.IPoint, step, 0.5 / (500 * f.Review().XScale()) + 1e-6);
  EXPECT_EQ(f.STView->currentRow(), 1) << "the grid's own arrow handling did not run";
  EXPECT_EQ(f.STView->currentColumn(), 1);
  EXPECT_TRUE(f.btnToAuto->isEnabled());
  EXPECT_TRUE(FPhotos.GetModified());
  // The lead's row shows the moved values.
  for (int stage = 0; stage < FPhotos.Count(); ++stage)
    EXPECT_EQ(f.STView->item(1, stage)->text().toStdString(),
              FormatSTCell(STCell(FPhotos, stage, 1, f.STView->Opts()), f.STView->Opts().ShowJ))
        << stage;
  testing::SaveScreenshot(&f, "recogn_control_moved");

  // "Вернуть авто." asks after a change; "Нет" keeps the change.
  testing::TModalDriver driver;
  driver.ThenAnswer(QMessageBox::No);
  f.btnToAuto->click();
  EXPECT_EQ(driver.Texts().back(), "Отменить все корректировки смещений ST ?");
  EXPECT_FLOAT_EQ(FPhotos[1]->GetFrd().Points[1].JPoint, after.JPoint);
  driver.ThenAnswer(QMessageBox::Yes);
  f.btnToAuto->click();
  EXPECT_FLOAT_EQ(FPhotos[1]->GetFrd().Points[1].JPoint, before.JPoint);
  EXPECT_FALSE(f.btnToAuto->isEnabled());

  // Ctrl+N asks before normalising.
  driver.ThenAnswer(QMessageBox::No);
  // Answering No leaves the values as they are, so the button for returning to automatic values
  // stays disabled.
  QTest::keyClick(f.STView, Qt::Key_N, Qt::ControlModifier);
  testing::Spin(300);
  EXPECT_EQ(driver.Texts().back(), "Вы уверены, что хотите привести экстра-значения в норму?");
  EXPECT_FALSE(f.btnToAuto->isEnabled());
}

TEST_F(TRecognControlTest, TheChooserUntiksABeatAndTheComplexIsAveragedAgain) {
  TRecognControl f(FPhotos);
  f.show();
  f.STView->SelectCell(1, 2);
  f.btnPick->click();
  TMPickEditor* pick = f.PickEditor();
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(pick->isVisible());
  EXPECT_EQ(pick->windowTitle(), QStringLiteral("Комплексы участвующие в усреднении"));
  const IPhoto& stage = FPhotos[2];
  const TSmintM before = stage->GetMData();
  const TIntV averaged = stage->GetChSS().AveragedPos;
  // A click on the first ticked box.
  const std::vector<bool> chosen = pick->Chosen();
  // Finds the first beat that is ticked and then its box in the chooser image, so the click lands
  // on that box's centre.
  size_t k = 0;
  while (k < chosen.size() && !chosen[k]) ++k;
  ASSERT_LT(k, chosen.size());
  const TMPickBox* box = nullptr;
  for (const TMPickBox& b : pick->Image().Boxes())
    if (b.Beat == static_cast<int>(k)) box = &b;
  ASSERT_NE(box, nullptr);
  testing::SaveScreenshot(pick, "recogn_beat_chooser");
  QTest::mouseClick(pick->pbImage, Qt::LeftButton, Qt::NoModifier, box->Rect.center());
  // Unticking drops one beat from the averaged positions and the averaged complex is computed
  // again.
  EXPECT_EQ(stage->GetChSS().AveragedPos.size(), averaged.size() - 1);
  EXPECT_NE(stage->GetMData(), before);
  EXPECT_TRUE(f.btnToAuto->isEnabled());
  EXPECT_TRUE(pick->lbInfo->text().startsWith(QStringLiteral("Выбрано %1 из ").arg(averaged.size() - 1)));
  testing::SaveScreenshot(pick, "recogn_beat_chooser_unticked");
  pick->btnSelectAll->click();
  // Select all ticks every beat again, so the averaged positions equal all complex positions.
  EXPECT_EQ(stage->GetChSS().AveragedPos, stage->GetChSS().ComplexPos);
}

}  // namespace
}  // namespace kv
