// The settings window driven through its widgets, offscreen: the values it writes on "OK", the
// question on "Отмена", the equipment searches against kalvo-devsim's devices, and the database
// page with its maintenance windows on real embedded databases.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "fOptions.h"
#include "fmMemo.h"
#include "modal_driver_testing.h"
#include "frmFBConnection.h"
#include "kv_ehandler.h"
#include "kv_inifile.h"
#include "uSerialEcgSource.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A configuration and database of their own; the message sink keeps the error texts.
class OptionsFormTest : public testing::TDbTest {
 protected:
  // Each test gets a configuration that points at its own database file. Both devices are marked
  // as configured, the USB folder points at an empty directory, the extra-ports variable is
  // emptied and error texts go into FErrors.
  void SetUp() override {
    TDbTest::SetUp();
    FConfig->SetConnString("Location=" + FFile);
    // Devices "configured" so that the window does not search by itself.
    FConfig->SetEcgSource("SERIAL");
    FConfig->SetBicPortName("COM1");
    // The last argument 1 makes setenv replace any value inherited from the environment.
    fs::create_directories(FDir.File("usb"));
    setenv("KALVO_USB_FOLDER", FDir.File("usb").c_str(), 1);
    setenv(TSerialEcgSourceBase::kExtraPortsVariable, "", 1);
    TEHandler::SetMessageSink([this](const std::string& t) { FErrors.push_back(t); });
  }
  // TearDown clears the sink and both variables before the base teardown removes the folder and
  // database.
  void TearDown() override {
    TEHandler::SetMessageSink(nullptr);
    unsetenv("KALVO_USB_FOLDER");
    unsetenv(TSerialEcgSourceBase::kExtraPortsVariable);
    TDbTest::TearDown();
  }
  std::string Key(const std::string& key) {
    return TIniFile(FDir.File("kalvo.ini")).ReadString("OPTIONS", key, "<none>");
  }
  static void Show(TOptionsF& f) {
    f.show();
    QApplication::processEvents();
  }
  std::vector<std::string> FErrors;
};

// Values are edited on several pages, Modified and the status label are checked, and every page is
// captured. Then OK must store each value in its ini form.
TEST_F(OptionsFormTest, OkWritesTheEditedValues) {
  TOptionsF f;
  Show(f);
  // The spin value 15 is expected to appear in the ini as "1.5".
  f.udLF->setValue(15);
  EXPECT_EQ(f.cbRecognMethod->currentIndex(), 1);  // a new configuration: the wavelet delineation
  f.cbRecognMethod->setCurrentIndex(0);
  f.seMaxPressureA->setValue(200);
  f.meOwner->setPlainText(QStringLiteral("ГБУЗ Кардиоцентр\nОтделение функциональной диагностики\nКабинет 12"));
  EXPECT_TRUE(f.Modified());
  EXPECT_EQ(f.lbStatus->text(), QStringLiteral("Внесены изменения"));
  testing::SaveScreenshot(&f, "options_equipment");
  // The loop starts at page 1 because page 0 was captured just above. names is indexed by the page
  // number, and the database page opens its extra panel before its shot.
  for (int i = 1; i < f.pcMain->count(); ++i) {
    f.pcMain->setCurrentIndex(i);
    if (i == TOptionsF::pgDatabase) f.btnShowExtra->click();
    QApplication::processEvents();
    const char* names[] = {"", "filtration", "colors", "alarm", "ecg_control", "database"};
    testing::SaveScreenshot(&f, std::string("options_") + names[i]);
  }
  f.btnOk->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(Key("FILTER_VAL_LF"), "1.5");
  EXPECT_EQ(Key("ALARM_MAX_PRESSURE_A"), "200");
  EXPECT_EQ(Key("RECOGN_METHOD"), "0");
  // The three-line owner text is kept as its first two lines only: joined by "#13" in the ini and
  // by CR LF in the configuration.
  EXPECT_EQ(Key("OWNER_NAME"), "ГБУЗ Кардиоцентр#13Отделение функциональной диагностики");
  EXPECT_EQ(FConfig->GetOwner(), "ГБУЗ Кардиоцентр\r\nОтделение функциональной диагностики");
  EXPECT_TRUE(Db().GetConnected());
}

// The default connection names this computer ("localhost:file"), which opens the file itself: the
// page shows a local file, and OK leaves the stored text as it was.
TEST_F(OptionsFormTest, ADatabaseFileOnThisComputerShowsAsLocalAndOkKeepsItsText) {
  // The same file is tried with the "localhost:" prefix and as a bare path. Both must show as
  // local with an empty server field, and OK must write the stored string back unchanged.
  for (const std::string& stored : {"Location=localhost:" + FFile, "Location=" + FFile}) {
    SCOPED_TRACE(stored);
    FConfig->SetConnString(stored);
    FConfig->Save();
    TOptionsF f;
    Show(f);
    f.pcMain->setCurrentIndex(TOptionsF::pgDatabase);
    EXPECT_TRUE(f.frConnection->rbLocal->isChecked());
    EXPECT_EQ(f.frConnection->edServer->text(), QString());
    EXPECT_EQ(f.frConnection->edFile->text().toStdString(), FFile);
    f.btnOk->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(Key("DB_NAME"), stored);
    EXPECT_TRUE(Db().GetConnected());
  }
}

// With a desktop's larger fonts the window grows to what its pages and buttons need: the bottom
// row is never cut off.
TEST_F(OptionsFormTest, LargerFontsMakeTheWindowTallerNotCutOff) {
  // The application font is raised to 1.6 times its size. The form lives in its own block so it is
  // destroyed before the font is restored. EXPECT rather than ASSERT is used, so the restore is
  // always reached.
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSizeF(normal.pointSizeF() * 1.6);
  QApplication::setFont(large);
  {
    TOptionsF f;
    Show(f);
    EXPECT_GE(f.height(), f.layout()->totalMinimumSize().height());
    for (QWidget* w : {static_cast<QWidget*>(f.btnOk), static_cast<QWidget*>(f.pcMain->tabBar())})
      EXPECT_TRUE(f.rect().contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
    testing::SaveScreenshot(&f, "options_large_font");
  }
  QApplication::setFont(normal);
}

TEST_F(OptionsFormTest, CancelAsksOnlyAfterAnEdit) {
  testing::TModalDriver driver;
  {
    TOptionsF f;
    Show(f);
    // Switching pages alone must not count as an edit, so Cancel asks nothing.
    for (int i = 0; i < f.pcMain->count(); ++i) f.pcMain->setCurrentIndex(i);  // only looking
    f.btnCancel->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(driver.Texts().empty());
  }
  {
    TOptionsF f;
    Show(f);
    f.seDownPressure->setValue(30);
    // The answer is queued before the click, because the question box is modal and is answered
    // inside the click.
    driver.ThenAnswer(QMessageBox::No);
    f.btnCancel->click();
    EXPECT_TRUE(f.isVisible()) << "No keeps the window open";
    ASSERT_EQ(driver.Texts().size(), 1u);
    EXPECT_EQ(driver.Texts()[0], "Отменить все выполненные изменения?");
    driver.ThenAnswer(QMessageBox::Yes);
    f.btnCancel->click();
    EXPECT_FALSE(f.isVisible());
  }
  // Neither form was accepted, so the edited pressure never reached the ini.
  EXPECT_EQ(Key("ALARM_DOWN_PRESSURE"), "<none>");
}

TEST_F(OptionsFormTest, EquipmentDefaultResetsTheEquipmentOnly) {
  TOptionsF f;
  Show(f);
  f.seMaxPressureA->setValue(200);
  // The reset must leave the alarm pressure from another page as it was. After OK the BIC port
  // keeps COM1 while the ECG source ends up empty.
  f.btnEquipDefault->click();
  EXPECT_EQ(f.seMaxPressureA->value(), 200);
  f.btnOk->click();
  EXPECT_EQ(Key("ALARM_MAX_PRESSURE_A"), "200");
  EXPECT_EQ(Key("BIC_PORT_NAME"), "COM1");
  EXPECT_EQ(FConfig->GetEcgSource(), "");
}

TEST_F(OptionsFormTest, AnAmplitudeOffTheListSurvivesOk) {
  // 0.012345 is not among the list's values. It is shown multiplied by 100 as "1.2345 %" and must
  // come back exactly after OK.
  FConfig->DeviceAmplScale = 0.012345;
  TOptionsF f;
  Show(f);
  EXPECT_EQ(f.cbAmplScale->currentText(), QStringLiteral("1.2345 %"));
  f.btnOk->click();
  EXPECT_DOUBLE_EQ(FConfig->DeviceAmplScale, 0.012345);
}

TEST_F(OptionsFormTest, ABadThresholdKeepsTheWindowOpen) {
  testing::TModalDriver driver;
  TOptionsF f;
  Show(f);
  // "0.1.5" is not a number. OK must refuse, switch to the alarm page and quote the bad text in
  // its message.
  f.edStTop->setText(QStringLiteral("0.1.5"));
  f.btnOk->click();
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.pcMain->currentIndex(), TOptionsF::pgAlarm);
  ASSERT_EQ(driver.Texts().size(), 1u);
  EXPECT_NE(driver.Texts()[0].find("0.1.5"), std::string::npos);
  f.hide();
}

TEST_F(OptionsFormTest, ColourChangeRepaintsAndIsStoredOnOk) {
  testing::TModalDriver driver;
  TOptionsF f;
  Show(f);
  f.pcMain->setCurrentIndex(TOptionsF::pgColors);
  // Row 8 is the alarm colour. The value is stored with red in the low byte, then green, then
  // blue: 10 + 20·256 + 30·65536 = 1971210.
  f.lbColors->setCurrentRow(8);  // "Тревога"
  driver.ThenColor(QColor(10, 20, 30));
  f.btnChangeColor->click();
  EXPECT_TRUE(f.Modified());
  f.btnOk->click();
  EXPECT_EQ(FConfig->AlarmColor, 10 | (20 << 8) | (30 << 16));
  EXPECT_EQ(Key("COLOR_ALARM"), std::to_string(10 | (20 << 8) | (30 << 16)));
}

TEST_F(OptionsFormTest, SearchesFindTheDevicesAndOkStoresThem) {
  testing::TDevsim ecg({"serial"});
  testing::TBicDevsim bic(2);
  // Both simulator paths are offered as extra ports, joined by a colon. The BIC's expected name is
  // "COM" followed by the count of system serial ports; for example, 3 system ports give "COM3".
  setenv(TSerialEcgSourceBase::kExtraPortsVariable, (ecg.Path() + ":" + bic.Path()).c_str(), 1);
  const std::string bicCom = "COM" + std::to_string(TSerialEcgSourceBase::SystemSerialPorts().size());
  // A port that does not exist forces the ECG search to find the simulator instead.
  FConfig->SetEcgPortName("/nonexistent/tty");
  FConfig->SetBicDeviceType(1);

  TOptionsF f;
  Show(f);
  EXPECT_FALSE(f.EcgSearchRunning()) << "configured devices are not searched on opening";
  // A 10 ms timer keeps counting while the searches run. More than 5 ticks shows the event loop
  // was not blocked.
  int ticks = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
  beat.start(10);
  f.btnEcgRefresh->click();
  f.btnBicRefresh->click();
  EXPECT_TRUE(f.EcgSearchRunning() || f.BicSearchRunning());
  ASSERT_TRUE(testing::PumpUntil([&] { return !f.EcgSearchRunning() && !f.BicSearchRunning(); }));
  // The BIC label can still show the searching text after both flags clear, so the test waits
  // again. Its result is ignored, so a timeout just continues.
  testing::PumpUntil([&] { return f.lbBicName->text() != QStringLiteral("Поиск велоэргометра.."); });
  EXPECT_GT(ticks, 5) << "the window kept handling its events";
  f.pcMain->setCurrentIndex(TOptionsF::pgEquipment);
  testing::SaveScreenshot(&f, "options_equipment_found");
  EXPECT_EQ(f.lbEcgName->text().toStdString(),
            "Обнаружен электрокардиограф, модель [ТЛ-3 ТЕЛМОРА], на порту [" + ecg.Path() + "]");
  EXPECT_EQ(f.lbEcgState->text().toStdString(), "Тестирование выполнено успешно, электрокардиограф функционирует нормально");
  EXPECT_EQ(f.lbBicName->text().toStdString(), "Обнаружен велоэргометр версии 2.0");
  EXPECT_EQ(f.lbBicState->text().toStdString(), "Порт подключения [" + bic.Path() + "]");
  // Found devices stay in the window until OK. Until then the ini still holds SetUp's values.
  EXPECT_EQ(Key("BIC_PORT_NAME"), "COM1") << "nothing written before OK";
  f.btnOk->click();
  EXPECT_EQ(Key("ECG_PORT_NAME"), ecg.Path());
  EXPECT_EQ(Key("ECG_SOURCE"), "SERIAL");
  EXPECT_EQ(Key("BIC_PORT_NAME"), bicCom);
  EXPECT_EQ(Key("BIC_DEVICE_TYPE"), "1");
}

// No simulator is running and SetUp emptied the extra ports, so both searches fail, their labels
// turn red, and Cancel leaves the ini untouched.
TEST_F(OptionsFormTest, NothingAnsweringShowsTheRedNotFoundAndCancelWritesNothing) {
  FConfig->SetEcgPortName("/nonexistent/tty");
  TOptionsF f;
  Show(f);
  f.btnEcgRefresh->click();
  f.btnBicRefresh->click();
  ASSERT_TRUE(testing::PumpUntil([&] { return !f.EcgSearchRunning() && !f.BicSearchRunning(); }));
  testing::PumpUntil([&] { return f.lbBicName->text() != QStringLiteral("Поиск велоэргометра.."); });
  testing::SaveScreenshot(&f, "options_equipment_not_found");
  EXPECT_EQ(f.lbEcgName->text(), QStringLiteral("Электрокардиограф не обнаружен"));
  EXPECT_EQ(f.lbBicName->text(), QStringLiteral("Велоэргометр не обнаружен"));
  EXPECT_NE(f.lbBicName->styleSheet().indexOf("red"), -1);
  EXPECT_NE(f.lbEcgName->styleSheet().indexOf("red"), -1);
  f.btnCancel->click();
  EXPECT_EQ(Key("ECG_PORT_NAME"), "/nonexistent/tty");
  EXPECT_EQ(Key("BIC_DEVICE_TYPE"), "<none>");
}

TEST_F(OptionsFormTest, CreateNewMakesAnUpgradeableDatabaseAndRefusesTheOpenOne) {
  testing::TModalDriver driver;
  // The true argument opens the window on the database page, which the first check confirms.
  TOptionsF f(true);
  Show(f);
  EXPECT_EQ(f.pcMain->currentIndex(), TOptionsF::pgDatabase);
  const std::string fresh = FDir.File("fresh.fdb");
  driver.ThenFile(fresh);
  f.frConnection->btnCreateNew->click();
  ASSERT_EQ(driver.Texts().size(), 1u) << (FErrors.empty() ? "" : FErrors[0]);
  EXPECT_EQ(driver.Texts()[0], "База данных " + fresh + " успешно создана");
  EXPECT_EQ(f.frConnection->edFile->text().toStdString(), fresh);
  {
    // What "kalvo-db upgrade" does with it: the schema is current, nothing to upgrade.
    TFbDatabase created;
    created.DBName = f.frConnection->edFile->text().toStdString();
    created.Password = TKvDb::AdminPassword();
    created.Open();
    // The freshly created file is opened as administrator, and UpgradeDatabase is expected to
    // return 5.
    EXPECT_EQ(TKvDb::UpgradeDatabase(created), 5);
    created.Close();
  }

  const auto before = fs::file_size(FFile);
  // Choosing the file that is open now must be refused with a message. Its size and the connection
  // stay as they were.
  driver.ThenFile(FFile);
  f.frConnection->btnCreateNew->click();
  ASSERT_EQ(driver.Texts().size(), 2u);
  EXPECT_NE(driver.Texts()[1].find("открытая сейчас база данных"), std::string::npos) << driver.Texts()[1];
  EXPECT_EQ(fs::file_size(FFile), before);
  EXPECT_TRUE(Db().GetConnected());

  // An existing other file is replaced only after a yes.
  const std::string other = FDir.File("other.fdb");
  testing::WriteBytes(other, "keep me");
  driver.ThenFile(other);
  // Two handlers are queued: the file dialog, then the replace question that comes up from inside
  // the dialog's accept.
  driver.ThenAnswer(QMessageBox::No);
  f.frConnection->btnCreateNew->click();
  EXPECT_EQ(fs::file_size(other), 7u);
  f.hide();
}

TEST_F(OptionsFormTest, MaintenanceWindowsKeepTheDataAndTheConnection) {
  // This row must survive both the backup and the optimisation.
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Сохраненный')");
  testing::TModalDriver driver;
  TOptionsF f(true);
  Show(f);
  f.btnShowExtra->click();
  EXPECT_TRUE(f.pnExtra->isVisible());
  const std::string archive = FDir.File("backup.fbkp");

  // Backup: the lines come while the work runs, the buttons are disabled meanwhile.
  int linesSeenWhileDisabled = 0;
  driver.ThenFile(archive);
  // The handler returns false until Close is enabled and the log has lines, so it acts only on the
  // finished window.
  driver.Then([&](QWidget* w) {  // the window itself, once the work is over
    auto* memo = qobject_cast<TMemoForm*>(w);
    if (memo == nullptr || !memo->btnClose->isEnabled() || memo->lbLog->count() == 0) return false;
    testing::SaveScreenshot(memo, "memo_backup");
    EXPECT_TRUE(memo->Lines().last().endsWith(QStringLiteral("Архивирование успешно завершено")));
    EXPECT_TRUE(memo->Lines().first().startsWith(QStringLiteral("[00:0")));
    memo->btnClose->click();
    return true;
  });
  // Every line as it is added to the list (the work on its own thread may be over within one pass
  // of the event loop, so looking at the list from a timer could miss the moment).
  QTimer watch;
  QPointer<TMemoForm> watched;
  // On a 1 ms timer the hook looks for the memo window and connects to its list model's
  // rowsInserted once, counting lines added while Close is still disabled.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (watched != nullptr) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* memo = qobject_cast<TMemoForm*>(w);
      if (memo == nullptr) continue;
      watched = memo;
      QObject::connect(memo->lbLog->model(), &QAbstractItemModel::rowsInserted, memo, [&, memo] {
        if (!memo->btnClose->isEnabled() && memo->lbLog->count() > 3) ++linesSeenWhileDisabled;
      });
    }
  });
  watch.start(1);
  // The backup and its memo window run inside this click, so the watch is stopped right after.
  f.btnBackup->click();
  watch.stop();
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_TRUE(FErrors.empty()) << FErrors[0];
  EXPECT_GT(linesSeenWhileDisabled, 0);

  // Optimisation.
  driver.Then([&](QWidget* w) {
    auto* memo = qobject_cast<TMemoForm*>(w);
    if (memo == nullptr || !memo->btnClose->isEnabled() || memo->lbLog->count() == 0) return false;
    testing::SaveScreenshot(memo, "memo_compress");
    EXPECT_TRUE(memo->Lines().last().endsWith(QStringLiteral("Оптимизация базы данных успешно завершена")));
    memo->btnClose->click();
    return true;
  });
  f.btnCompress->click();
  EXPECT_TRUE(FErrors.empty()) << FErrors[0];
  ASSERT_TRUE(Db().GetConnected());
  // The optimisation must keep the connection and the row inserted before the backup.
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Сохраненный"});
  f.hide();
}

// The backup runs aside: the window thread goes on with its events while the service works. The
// archive is a pipe that is read only once a timer of the window thread has ticked ten times since
// the work started, so the service cannot end before that (a window thread stuck in the service
// would never tick; the pipe is then read after 10 s and the backup ends anyway).
TEST_F(OptionsFormTest, TheWindowThreadRunsItsEventsWhileTheBackupRuns) {
  const std::string archive = FDir.File("pipe.fbkp");
  // The archive is a named pipe, so the backup's writer cannot finish until the reader thread
  // opens and drains it.
  ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
  std::atomic<int> ticks{0};
  std::atomic<int> ticksWhenRead{-1};
  std::atomic<int64_t> archiveBytes{0};
  // The reader waits for 10 ticks or 10 s, records the tick count, then reads until the writer
  // closes the pipe, adding up the bytes.
  std::thread reader([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticks < 10 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ticksWhenRead = ticks.load();
    std::ifstream in(archive, std::ios::binary);  // waits for the service to open it
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) archiveBytes += in.gcount();
  });
  testing::TModalDriver driver;
  TOptionsF f(true);
  Show(f);
  f.btnShowExtra->click();
  QTimer tick;
  // A tick counts only while the memo window shows running work: Close is disabled and at least
  // one line is present.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    auto* memo = qobject_cast<TMemoForm*>(QApplication::activeModalWidget());
    if (memo != nullptr && !memo->btnClose->isEnabled() && memo->lbLog->count() > 0) ++ticks;
  });
  tick.start(20);
  QStringList lines;
  bool barShown = false;
  bool cancelOffered = false;  // a backup the server has started cannot be stopped
  driver.ThenFile(archive);
  // The handler looks on every driver tick while the work runs. It records whether the progress
  // bar and the cancel button were ever visible, and it returns false until the work is done.
  driver.Then([&](QWidget* w) {
    auto* memo = qobject_cast<TMemoForm*>(w);
    if (memo == nullptr) return false;
    if (!barShown && memo->pbProgress->isVisible()) testing::SaveScreenshot(memo, "memo_backup_running");
    barShown |= memo->pbProgress->isVisible();
    cancelOffered |= memo->btnCancel->isVisible();
    if (!memo->btnClose->isEnabled() || memo->lbLog->count() == 0) return false;
    lines = memo->Lines();
    memo->btnClose->click();
    return true;
  });
  f.btnBackup->click();
  // The click has returned only after the backup ended, so the writer has closed the pipe and the
  // reader reaches end of file.
  reader.join();
  tick.stop();
  EXPECT_GE(ticksWhenRead, 10) << "the window thread stood still while the backup ran";
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(cancelOffered);
  EXPECT_GT(archiveBytes, 0);
  EXPECT_TRUE(FErrors.empty()) << FErrors[0];
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Архивирование успешно завершено"))) << lines.last().toStdString();
  f.hide();
}

// Restore from its window, into the database the program has open: the archive's data replaces
// the current one; a broken archive leaves the database as it was, open and usable.
TEST_F(OptionsFormTest, RestoreWindowReplacesTheOpenDatabaseOrPutsItBack) {
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Из архива')");
  const std::string archive = FDir.File("saved.fbkp");
  // The archive holds row 1 only. Row 2 is added after it, so a correct restore leaves just "Из
  // архива".
  TKvDb::BackupDatabase(Db().ConnString().GetConnString(), archive, nullptr);
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (2, 'После архива')");
  const std::string broken = FDir.File("broken.fbkp");
  // 4096 'z' bytes, which the restore must reject.
  testing::WriteBytes(broken, std::string(4096, 'z'));

  testing::TModalDriver driver;
  TOptionsF f(true);
  Show(f);
  f.btnShowExtra->click();
  QStringList lines;
  auto closeWhenDone = [&](const char* shot) {
    driver.Then([&lines, shot](QWidget* w) {
      auto* memo = qobject_cast<TMemoForm*>(w);
      if (memo == nullptr || !memo->btnClose->isEnabled() || memo->lbLog->count() == 0) return false;
      testing::SaveScreenshot(memo, shot);
      lines = memo->Lines();
      memo->btnClose->click();
      return true;
    });
  };
  // Two file dialogs come in order: the archive to read, then the database file to restore into.
  driver.ThenFile(archive);
  driver.ThenFile(FFile);
  closeWhenDone("memo_restore");
  f.btnRestore->click();
  EXPECT_TRUE(FErrors.empty()) << FErrors[0];
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Восстановлени успешно завершено"))) << lines.last().toStdString();
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Query("select NAME from DOCTOR"), TDbValues{"Из архива"});

  // Row 3 is added before the failed restore and must still be there afterwards, next to row 1.
  Db().ExecSQL("insert into DOCTOR (ID, NAME) values (3, 'Текущий')");
  driver.ThenFile(broken);
  driver.ThenFile(FFile);
  closeWhenDone("memo_restore_failed");
  f.btnRestore->click();
  // The failure reaches the message sink exactly once.
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("Восстановление прервано"), std::string::npos) << FErrors[0];
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("База данных была возвращена в исходное состояние")));
  ASSERT_TRUE(Db().GetConnected());
  EXPECT_EQ(Query("select NAME from DOCTOR order by ID"), (TDbValues{"Из архива", "Текущий"}));
  f.hide();
}

TEST_F(OptionsFormTest, ExportAllWritesAPackagePerExaminationIntoTheChosenFolder) {
  testing::TModalDriver driver;
  TOptionsF f(true);
  Show(f);
  f.btnShowExtra->click();
  const std::string folder = FDir.File("export");
  fs::create_directories(folder);
  driver.ThenFile(folder);
  // The database has no examinations yet, so the export only shows the notice.
  f.btnExportAll->click();
  ASSERT_EQ(driver.Texts().size(), 1u);
  EXPECT_EQ(driver.Texts()[0], "База данных не содержит ни одного обследования!");

  TEntityExam e;
  // A patient and one examination are created, with a recording of 5 s; times are counted in days,
  // hence 5/86400.
  e.PacientId = TPacientsDM().AppendNewPacient(true, "Сидоров", "01.02.1960", EncodeDate(2020, 1, 2));
  e.DateCreate = EncodeDate(2023, 3, 1) + EncodeTime(10, 15, 2, 0);
  TEntityEcgData r;
  r.ExamId = TExamDM::AppendNewExam(e);
  r.BegTime = e.DateCreate;
  r.EndTime = r.BegTime + 5 / 86400.0;
  r.Ecg.assign(12, TSmintV(10, 7));
  TEcgDataDM::AddOrUpdate(r);
  driver.ThenFile(folder);
  f.btnExportAll->click();
  ASSERT_EQ(driver.Texts().size(), 2u) << (FErrors.empty() ? "" : FErrors[0]);
  EXPECT_EQ(driver.Texts()[1], "Экпорт успешно завершен для 1 обследований.");
  // The package is named by surname and the creation time: 2023-03-01 10:15:02 becomes "Сидоров
  // 20230301-101502.zip".
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Сидоров 20230301-101502.zip"));
  f.hide();
}

}  // namespace
}  // namespace kv
