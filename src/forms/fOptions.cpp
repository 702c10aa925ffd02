/*
 * Loads every option into TOptionsData, shows it across six tabs and writes it back to the
 * configuration only on "OK". "OK" also stores the devices found, saves the configuration and
 * reconnects the database. The electrocardiograph and ergometer searches run as background jobs. A
 * 100 ms timer polls their progress and results while either runs. Edits mark the window modified
 * only when not caused by loading and only while it is visible. Cancelling a modified window asks
 * first, and it restores the stored connection if a connection check had switched it.
 */
#include "fOptions.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "fOptionsInternal.h"
#include "fOptionsPreview.h"
#include "fmMemo.h"
#include "frmFBConnection.h"
#include "kvDb.h"
#include "kv_ehandler.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uDataExport.h"
#include "uExchangeAside.h"
#include "uProgressAside.h"

namespace kv {

using namespace options;

bool TOptionsF::Execute(bool dbPage, QWidget* parent) {
  TOptionsF f(dbPage, parent);
  return f.exec() == QDialog::Accepted;
}

TOptionsF::TOptionsF(bool dbPage, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsF"));
  setWindowTitle(QStringLiteral("Настройки системы"));
  resize(800, 420);
  auto* v = new QVBoxLayout(this);
  pcMain = Named(new QTabWidget(this), "pcMain", QStringLiteral("Страницы настроек"));
  pcMain->setTabPosition(QTabWidget::South);
  // Every tab label whole: with wider fonts than the 800 pixels were made for, the window widens.
  pcMain->tabBar()->setUsesScrollButtons(false);
  pcMain->addTab(BuildEquipmentPage(), QStringLiteral("Оборудование"));
  pcMain->addTab(BuildFiltrationPage(), QStringLiteral("Фильтрация"));
  pcMain->addTab(BuildColorsPage(), QStringLiteral("Цветовые предпочтения"));
  pcMain->addTab(BuildAlarmPage(), QStringLiteral("Тревога"));
  pcMain->addTab(BuildEcgControlPage(), QStringLiteral("Управление обследованием"));
  pcMain->addTab(BuildDatabasePage(), QStringLiteral("База данных"));
  v->addWidget(pcMain, 1);
  auto* bottom = new QHBoxLayout;
  lbStatus = Named(new QLabel(this), "lbStatus", QStringLiteral("Состояние"));
  btnOk = Named(new QPushButton(QStringLiteral("OK"), this), "btnOk", QStringLiteral("OK"));
  btnCancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel", QStringLiteral("Отмена"));
  btnOk->setDefault(true);
  bottom->addWidget(lbStatus, 1);
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);
  v->addLayout(bottom);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnOk);
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });

  // Each search start starts this timer. PollSearches stops it once neither job runs.
  FPoll = new QTimer(this);
  FPoll->setInterval(100);
  connect(FPoll, &QTimer::timeout, this, &TOptionsF::PollSearches);

  // 420 pixels tall, or what the pages and the buttons need with this desktop's fonts: never cut.
  setFixedHeight(std::max(420, v->totalMinimumSize().height()));
  // The window is not visible yet, so MarkModified ignores everything this filling triggers.
  ToGUI();
  pcMain->setCurrentIndex(dbPage ? pgDatabase : pgEquipment);
  // Searched on the first opening only while nothing is configured; otherwise on " Обновить".
  if (gKVConfig != nullptr) {
    if (!gKVConfig->ValueExists("OPTIONS", "ECG_SOURCE")) StartEcgSearch();
    if (!gKVConfig->ValueExists("OPTIONS", "BIC_PORT_NAME")) StartBicSearch();
  }
}

TOptionsF::~TOptionsF() = default;

void TOptionsF::Watch(QObject* control) {
  // Each kind of editor is hooked to its change signal. A QLineEdit uses textEdited, which fires
  // on user edits only. An object of none of these types is not watched.
  if (auto* s = qobject_cast<QSpinBox*>(control)) connect(s, &QSpinBox::valueChanged, this, &TOptionsF::MarkModified);
  if (auto* c = qobject_cast<QCheckBox*>(control)) connect(c, &QCheckBox::toggled, this, &TOptionsF::MarkModified);
  if (auto* g = qobject_cast<QGroupBox*>(control)) connect(g, &QGroupBox::toggled, this, &TOptionsF::MarkModified);
  if (auto* e = qobject_cast<QLineEdit*>(control)) connect(e, &QLineEdit::textEdited, this, &TOptionsF::MarkModified);
  if (auto* m = qobject_cast<QPlainTextEdit*>(control))
    connect(m, &QPlainTextEdit::textChanged, this, &TOptionsF::MarkModified);
  if (auto* b = qobject_cast<QComboBox*>(control))
    connect(b, &QComboBox::currentIndexChanged, this, &TOptionsF::MarkModified);
}

void TOptionsF::MarkModified() {
  // FLoading covers programmatic filling while the window is shown. The visibility test covers the
  // constructor's filling.
  if (FLoading || !isVisible()) return;
  FModified = true;
  lbStatus->setText(QStringLiteral("Внесены изменения"));
}

void TOptionsF::ToGUI() {
  // FData is loaded from the configuration before any page reads it.
  FData.LoadAll(Config());
  FiltrationToGUI();
  ColorsToGUI();
  AlarmsToGUI();
  EcgControlToGUI();
  FLoading = true;
  meOwner->setPlainText(Q(FData.Owner));
  cbSolidRepGrid->setChecked(FData.UseSolidReportGrid);
  frConnection->SetSerializedConnString(Config().GetConnString());
  FLoading = false;
}

void TOptionsF::FiltrationToGUI() {
  FLoading = true;
  gbLF->setChecked(FData.FilterUseLF);
  udLF->setValue(FData.FilterLFStep);
  // The value is shown in tenths of a hertz: a step of 5 reads "0.5 Гц".
  lbLFValue->setText(QString::number(udLF->value() / 10.0, 'f', 1) + QStringLiteral(" Гц"));
  gb50Hz->setChecked(FData.FilterUse50Hz);
  se50Hz->setValue(FData.FilterVal50Hz);
  se50HzDif->setValue(FData.FilterVal50HzDif);
  gbMidl->setChecked(FData.FilterUseMidl);
  seMidl->setValue(FData.FilterValMidl);
  cbMetrological->setChecked(FData.Metrological);
  // Any stored method other than 0 shows as the second entry.
  cbRecognMethod->setCurrentIndex(FData.RecognMethod == 0 ? 0 : 1);
  FLoading = false;
}

void TOptionsF::ColorsToGUI() {
  // Only the first nine rows get swatches, one for each colour.
  for (int i = 0; i < lbColors->count() && i < 9; ++i) {
    QPixmap swatch(14, 14);
    swatch.fill(ToQColor(FData.Colors[i]));
    lbColors->item(i)->setIcon(QIcon(swatch));
  }
  pbPreview->SetColors(FData.Colors);
}

void TOptionsF::AlarmsToGUI() {
  FLoading = true;
  edStTop->setText(Q(FData.AlarmStTop));
  edStDown->setText(Q(FData.AlarmStDown));
  edStShift->setText(Q(FData.AlarmStShift));
  seMaxPressureA->setValue(FData.AlarmMaxPressureA);
  seMaxPressureB->setValue(FData.AlarmMaxPressureB);
  seDownPressure->setValue(FData.AlarmDownPressure);
  FLoading = false;
}

void TOptionsF::EcgControlToGUI() {
  FLoading = true;
  cbWorkloadAfterPause->setChecked(FData.EnableWorkloadAfterPause);
  cbSysPrintDlg->setChecked(FData.EnableSysPrintDlg);
  cbShowLeadSelect->setChecked(FData.ShowLeadSelectForm);
  cbStopAtAlarmChSS->setChecked(FData.StopWorkloadAtAlarmChSS);
  cbAmplScale->clear();
  // A stored correction off the 0.01 % grid is offered first, as it is, so that "OK" keeps it.
  if (FData.AmplEntry < 0) cbAmplScale->addItem(Q(AmplScaleText(FData.DeviceAmplScale)), -1);
  const auto& entries = AmplScaleEntries();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) cbAmplScale->addItem(Q(entries[i]), i);
  // With AmplEntry −1 the off-grid item inserted first is chosen. Otherwise nothing was inserted,
  // so entry i sits at index i. For example, entry 3 is at index 3 with data 3.
  cbAmplScale->setCurrentIndex(FData.AmplEntry < 0 ? 0 : FData.AmplEntry);
  FLoading = false;
}

// The colours already live in FData, changed by ChangeColor. The equipment choices and the
// connection string are not part of FData and are written by accept.
void TOptionsF::FromGUI() {
  FData.FilterUseLF = gbLF->isChecked();
  FData.FilterLFStep = udLF->value();
  FData.FilterUse50Hz = gb50Hz->isChecked();
  FData.FilterVal50Hz = se50Hz->value();
  FData.FilterVal50HzDif = se50HzDif->value();
  FData.FilterUseMidl = gbMidl->isChecked();
  FData.FilterValMidl = seMidl->value();
  FData.Metrological = cbMetrological->isChecked();
  FData.RecognMethod = cbRecognMethod->currentIndex() == 0 ? 0 : 1;
  FData.AlarmStTop = edStTop->text().toStdString();
  FData.AlarmStDown = edStDown->text().toStdString();
  FData.AlarmStShift = edStShift->text().toStdString();
  FData.AlarmMaxPressureA = seMaxPressureA->value();
  FData.AlarmMaxPressureB = seMaxPressureB->value();
  FData.AlarmDownPressure = seDownPressure->value();
  FData.Owner = meOwner->toPlainText().toStdString();
  FData.EnableWorkloadAfterPause = cbWorkloadAfterPause->isChecked();
  FData.EnableSysPrintDlg = cbSysPrintDlg->isChecked();
  FData.ShowLeadSelectForm = cbShowLeadSelect->isChecked();
  FData.StopWorkloadAtAlarmChSS = cbStopAtAlarmChSS->isChecked();
  FData.UseSolidReportGrid = cbSolidRepGrid->isChecked();
  // The item data is read, not the index, so −1 keeps the stored off-grid correction.
  FData.AmplEntry = cbAmplScale->currentData().toInt();
}

void TOptionsF::StartEcgSearch() {
  // A found or default choice takes precedence over the configured source and port. The values are
  // captured by copy, so the job uses no member of the window.
  const std::string kind = FEcgChoice ? FEcgChoice->first : Config().GetEcgSource();
  const std::string port = FEcgChoice ? FEcgChoice->second : Config().GetEcgPortName();
  FEcgJob.Start([kind, port](const std::atomic<bool>& cancel, const TEcgSearchJob::TProgress& progress) {
    return SearchEcgForOptions(kind, port, cancel, progress);
  });
  lbEcgName->setText(QStringLiteral("Поиск электрокардиографа.."));
  SetRed(lbEcgName, false);
  lbEcgState->clear();
  pbEcgSearch->setVisible(true);
  btnEcgRefresh->setText(QStringLiteral(" Остановить"));
  FPoll->start();
}

void TOptionsF::StartBicSearch() {
  const int type = FBicChoice ? FBicChoice->first : Config().GetBicDeviceType();
  FBicJob.Start([type](const std::atomic<bool>& cancel, const TBicSearchJob::TProgress& progress) {
    return SearchBicForOptions(type, cancel, progress);
  });
  lbBicName->setText(QStringLiteral("Поиск велоэргометра.."));
  SetRed(lbBicName, false);
  lbBicState->clear();
  pbBicSearch->setVisible(true);
  btnBicRefresh->setText(QStringLiteral(" Остановить"));
  FPoll->start();
}

void TOptionsF::PollSearches() {
  // While a job runs, the port it checks is shown. Once it has stopped and has a result, that
  // result is shown.
  if (FEcgJob.Running()) {
    lbEcgState->setText(QStringLiteral("Проверяется порт [%1]").arg(Q(FEcgJob.Progress())));
  } else if (auto r = FEcgJob.TakeResult()) {
    ShowEcgResult(*r, FEcgJob.CancelRequested());
  }
  if (FBicJob.Running()) {
    lbBicState->setText(QStringLiteral("Проверяется порт [%1]").arg(Q(FBicJob.Progress())));
  } else if (auto r = FBicJob.TakeResult()) {
    ShowBicResult(*r, FBicJob.CancelRequested());
  }
  if (!FEcgJob.Running() && !FBicJob.Running()) FPoll->stop();
}

void TOptionsF::ShowEcgResult(const TEcgSearchResult& r, bool cancelled) {
  pbEcgSearch->setVisible(false);
  btnEcgRefresh->setText(QStringLiteral(" Обновить"));
  // A stopped search that found nothing only reports the stop. One that found a device before
  // stopping still shows it and records it.
  if (cancelled && !r.found) {
    lbEcgName->setText(QStringLiteral("Поиск остановлен пользователем"));
    lbEcgState->clear();
    return;
  }
  lbEcgName->setText(Q(r.nameLine));
  lbEcgState->setText(Q(r.stateLine));
  SetRed(lbEcgName, !r.found);
  SetRed(lbEcgState, !r.found);
  // Only a found device replaces the choice. A failed search leaves the earlier choice in place.
  if (r.found) FEcgChoice = std::make_pair(r.kind, r.port);
}

void TOptionsF::ShowBicResult(const TBicSearchResult& r, bool cancelled) {
  pbBicSearch->setVisible(false);
  btnBicRefresh->setText(QStringLiteral(" Обновить"));
  if (cancelled && !r.found.found) {
    lbBicName->setText(QStringLiteral("Поиск остановлен пользователем"));
    lbBicState->clear();
    return;
  }
  lbBicName->setText(Q(r.nameLine));
  lbBicState->setText(Q(r.stateLine));
  SetRed(lbBicName, !r.found.found);
  if (r.found.found) FBicChoice = std::make_pair(r.found.deviceType, r.found.portName);
}

void TOptionsF::EquipmentDefault() {
  // The equipment only: the configuration's own defaults of the four device keys, stored on "OK".
  TLogHelper::LogUA(btnEquipDefault);
  // Both searches are cancelled before the defaults are set.
  FEcgJob.Cancel();
  FBicJob.Cancel();
  FEcgChoice = std::make_pair(std::string(), std::string("COM1"));
  FBicChoice = std::make_pair(static_cast<int>(TBicControlFactory::kTypeVersion2), std::string("COM1"));
  lbEcgName->setText(QStringLiteral("Нажмите \"Обновить\" чтобы выполнить поиск электрокардиографа"));
  lbBicName->setText(QStringLiteral("Нажмите \"Обновить\" чтобы выполнить поиск велоэргометра"));
  for (QLabel* l : {lbEcgName, lbEcgState, lbBicName, lbBicState}) SetRed(l, false);
  lbEcgState->clear();
  lbBicState->clear();
  // The defaults count as a change, so "Отмена" asks before discarding them.
  MarkModified();
}

void TOptionsF::ChangeColor() {
  const int row = lbColors->currentRow();
  // No row selected, or a row past the nine colours, does nothing. A cancelled colour dialog
  // returns an invalid colour and also changes nothing.
  if (row < 0 || row >= 9) return;
  const QColor chosen = QColorDialog::getColor(ToQColor(FData.Colors[row]), this, lbColors->item(row)->text());
  if (!chosen.isValid()) return;
  FData.Colors[row] = FromQColor(chosen);
  ColorsToGUI();
  MarkModified();
}

// Only an existing connection of this thread is switched: it is closed, given the string and
// opened again. The result of Open is not checked here.
void TOptionsF::Reconnect(const std::string& serialized) {
  TKvDb* db = TKvDb::SearchThreadConn(false);
  if (db == nullptr) return;
  db->Close();
  db->ConnString().SetSerializedConnString(serialized);
  db->Open();
}

void TOptionsF::CheckConnection() {
  TKvDb* db = TKvDb::SearchThreadConn(false);
  // The check creates the thread's connection if there is none.
  if (db == nullptr) db = &TKvDb::CreateThreadConn();
  TWaitCursor wait;
  db->Close();
  // The frame's unsaved string is tested on the live connection. The connection stays switched
  // until "OK" keeps it or "Отмена" restores the stored one.
  db->ConnString().SetSerializedConnString(frConnection->ConnString().GetSerializedConnString());
  if (db->Open()) {
    LogI("Подключение успешно выполнено!", TLogCategory::CORE);
    TMsgDlg::ShowI("Подключение успешно выполнено!");
  }
}

void TOptionsF::ExportAll() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Экпортировать все обследования в ZIP архивы"));
  if (folder.isEmpty()) return;
  // The packages are read through a connection of the work's own, on a thread of its own; the
  // window thread goes on with its events, and the user may stop between packages.
  const std::string hospital = TDataExport().Hospital;
  // The number of exported examinations is returned by the export.
  int n = 0;
  try {
    RunWithProgressAside(this, "Инициализация..", true, [&](TAsideState& state) {
      n = TExchangeAside::ExportAll(folder.toStdString(), hospital, state.Cancel, [&](int k, int total) {
        // The percentage is the share done before package k: package 1 of 4 gives 0 and package 4
        // gives 75.
        state.Set(Format("Экспорт %d из %d..", k, total), (k - 1) * 100 / total);
      });
    });
  } catch (const EAbort&) {
    LogI("Экспорт обследований прерван пользователем", TLogCategory::USER);
    return;
  } catch (const std::exception& e) {
    TEHandler::Perform(e);
    return;
  }
  // Zero exported packages is reported as an empty database.
  if (n == 0) {
    TMsgDlg::ShowI("База данных не содержит ни одного обследования!");
  } else {
    TMsgDlg::ShowI(Format("Экпорт успешно завершен для %d обследований.", n));
  }
}

void TOptionsF::accept() {
  LogUserAction("Сохранение изменений..");
  FromGUI();
  try {
    // A value that fails to convert keeps the window open, and nothing below runs. So neither the
    // devices nor the connection are stored.
    FData.CopyToConfig(Config());
  } catch (const EConvertError& e) {
    // The window stays open on the page of the bad value.
    pcMain->setCurrentIndex(pgAlarm);
    TMsgDlg::ShowE(e.what());
    return;
  }
  FEcgJob.Cancel();
  FBicJob.Cancel();
  // Any search that has finished is taken before the choices are written, so a device it found is
  // stored.
  PollSearches();
  if (auto r = FEcgJob.TakeResult()) ShowEcgResult(*r, false);
  if (auto r = FBicJob.TakeResult()) ShowBicResult(*r, false);
  TKVConfig& cfg = Config();
  // The choices are empty unless a search found a device or the defaults were chosen. In that case
  // the configured device keys stay untouched.
  if (FEcgChoice) {
    cfg.SetEcgSource(FEcgChoice->first);
    cfg.SetEcgPortName(FEcgChoice->second);
  }
  if (FBicChoice) {
    cfg.SetBicDeviceType(FBicChoice->first);
    cfg.SetBicPortName(FBicChoice->second);
  }
  // The connection as stored unless it was changed here: no default written out, no text rewritten.
  const std::string conn = frConnection->ConnString().GetSerializedConnString();
  if (conn != cfg.GetConnString()) cfg.SetConnString(conn);
  cfg.Save();
  LogI("Переподключение..", TLogCategory::CORE);
  FAccepted = true;
  // The main connection is reopened with the string just saved. This also undoes a check made with
  // another string.
  Reconnect(conn);
  QDialog::accept();
}

void TOptionsF::reject() {
  // An unmodified window closes without asking. Answering no keeps it open.
  if (FModified && !TMsgDlg::ShowYesNo("Отменить все выполненные изменения?")) return;
  FEcgJob.Cancel();
  FBicJob.Cancel();
  LogI("Отменяю сохранение изменений..", TLogCategory::CORE);
  const std::string stored = Config().GetConnString();
  TKvDb* db = TKvDb::SearchThreadConn(false);
  // A connection switched by a check is restored to the stored string. An unchanged one is not
  // reopened.
  if (db != nullptr && db->ConnString().GetSerializedConnString() != stored) {
    LogI("Восстановление исходного подключения к БД..", TLogCategory::CORE);
    Reconnect(stored);
  }
  QDialog::reject();
}

}  // namespace kv
