// No visible text of any window is English: the program's own windows, the message boxes and Qt's
// standard dialogs all speak Russian.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTabWidget>

#include "../db/db_testing.h"
#include "../model/review_photos_testing.h"
#include "forms_testing.h"
#include "kv_dialogs.h"
#include "kv_msgdlg.h"
#include "russian_testing.h"
#include "windows_testing.h"

namespace kv {
namespace {

TEST(LatinWords, FindsEnglishAndMixedWordsButNotNames) {
  const std::vector<std::pair<const char*, QStringList>> cases = {
      {"&Yes", {"Yes"}},
      {"Look in:", {"Look", "in"}},
      {"Cхема наложения", {"Cхема"}},          // a Latin C
      {"1 mm cетка на ЭКГ", {"mm", "cетка"}},  // Latin mm and c
      {"ЧCC", {"ЧCC"}},
      {"4-e межреберье", {"e"}},
      {"Отведения I, II, aVR, V1-V6; QRS, ST, QTc", {}},
      {"Порт /dev/ttyUSB0, файл C:\\Kalvo\\db.fdb", {}},
      {"База данных Firebird (*.fdb)", {}},
      {"&Да", {}},
      {"OK", {}},
      {"Отчет сохранен в файл:\n/tmp/pdf/Отчет 1 Кузнецов П. А. 2026-12-14.pdf", {}},
      {"test.fdb уже существует.", {}},
      {"Отчет не сохранен.\r---\rТехническая информация:\rexception 1 -E_REFUSED", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(testing::LatinWordsOf(QString::fromUtf8(text)), words) << text;
}

class TRussianTest : public testing::TDbTest {};

TEST_F(TRussianTest, EveryWindowSpeaksRussian) {
  TPhotoList photos = testing::ThreeLudbStages();
  TPreparedReport report;
  report.Pages.resize(1);
  for (const auto& [name, make] : testing::EveryWindow(photos, report)) {
    SCOPED_TRACE(name);
    std::unique_ptr<QWidget> w = make();
    w->show();
    testing::ExpectRussian(w.get(), name);
    // Every page of a window with tabs.
    for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
      for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        testing::ExpectRussian(w.get(), std::string(name) + " / " + tabs->tabText(i).toStdString());
      }
    }
  }
}

TEST_F(TRussianTest, MessageBoxesAndStandardDialogsSpeakRussian) {
  QStringList buttons;
  auto texts = [&](QWidget* w) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty()) buttons << b->text().remove('&');
  };
  {
    // The check runs on every modal window the helper sees; the buttons are read here too.
    auto answer = std::make_unique<testing::TOnModal>([&](QWidget* w) {
      texts(w);
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(TMsgDlg::ShowYesNo("Удалить обследование?"));
  }
  EXPECT_TRUE(buttons.contains(QStringLiteral("Да")) && buttons.contains(QStringLiteral("Нет"))) << buttons.join(',').toStdString();

  // Qt's own file and colour dialogs, as the program opens them.
  auto reject = [&](QWidget* w) {
    texts(w);
    static_cast<QDialog*>(w)->reject();
  };
  {
    testing::TOnModal onDialog(reject);
    std::string file = "обследование.zip";
    EXPECT_FALSE(TKVDialog::ExecuteSaveDlg("Выбор файла для сохранения обследования", "ZIP (*.zip)", file));
  }
  {
    testing::TOnModal onDialog(reject);
    QColorDialog::getColor(Qt::red, nullptr, QStringLiteral("Цвет"));
  }
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join(',').toStdString();
}

}  // namespace
}  // namespace kv
