// The settings window's pages: their controls, layout and the signals of their buttons.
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
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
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
#include "kv_progress.h"
#include "uDataExport.h"

namespace kv {

using namespace options;

// Equipment page: one group box for the electrocardiograph and one for the bicycle ergometer,
// built the same way, and a defaults button.
QWidget* TOptionsF::BuildEquipmentPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  // The widgets come back through reference parameters, so the member pointers are set once each
  // call returns. Object names are built from the prefix: "Ecg" gives lbEcgName, lbEcgState,
  // pbEcgSearch and btnEcgRefresh.
  auto group = [&](const QString& title, const char* prefix, QLabel*& name, QLabel*& state, QProgressBar*& bar,
                   QPushButton*& refresh) {
    auto* g = new QGroupBox(title, page);
    auto* gl = new QGridLayout(g);
    name = Named(new QLabel(g), (std::string("lb") + prefix + "Name").c_str(), title.trimmed());
    state = Named(new QLabel(g), (std::string("lb") + prefix + "State").c_str(), title.trimmed());
    bar = Named(new QProgressBar(g), (std::string("pb") + prefix + "Search").c_str(), QStringLiteral("Поиск"));
    // A range of 0..0 makes the bar a busy indicator with no percentage. It stays hidden until
    // something shows it.
    bar->setRange(0, 0);
    bar->setVisible(false);
    refresh = Named(new QPushButton(QStringLiteral(" Обновить"), g), (std::string("btn") + prefix + "Refresh").c_str(),
                    QStringLiteral("Обновить: ") + title.trimmed());
    gl->addWidget(name, 0, 0);
    // The refresh button spans rows 0 and 1, beside both labels. The bar spans both columns of row
    // 2. Column 0 takes all the extra width.
    gl->addWidget(refresh, 0, 1, 2, 1);
    gl->addWidget(state, 1, 0);
    gl->addWidget(bar, 2, 0, 1, 2);
    gl->setColumnStretch(0, 1);
    v->addWidget(g);
  };
  group(QStringLiteral(" Электрокардиограф: "), "Ecg", lbEcgName, lbEcgState, pbEcgSearch, btnEcgRefresh);
  group(QStringLiteral(" Велоэргометр: "), "Bic", lbBicName, lbBicState, pbBicSearch, btnBicRefresh);
  // The name labels are created with no text, so this prompt is what shows until a search fills
  // them.
  lbEcgName->setText(QStringLiteral("Нажмите \"Обновить\" чтобы выполнить поиск электрокардиографа"));
  lbBicName->setText(QStringLiteral("Нажмите \"Обновить\" чтобы выполнить поиск велоэргометра"));
  v->addStretch();
  btnEquipDefault = DefaultButton(page, "btnEquipDefault");
  v->addWidget(btnEquipDefault, 0, Qt::AlignRight);
  // One button both starts and stops the search. A click while FEcgJob runs cancels it; otherwise
  // a new search starts. The click is logged either way.
  connect(btnEcgRefresh, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnEcgRefresh);
    if (FEcgJob.Running()) {
      FEcgJob.Cancel();
    } else {
      StartEcgSearch();
    }
  });
  // Same toggle for the ergometer. It looks only at FBicJob, never at the ECG job.
  connect(btnBicRefresh, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnBicRefresh);
    if (FBicJob.Running()) {
      FBicJob.Cancel();
    } else {
      StartBicSearch();
    }
  });
  connect(btnEquipDefault, &QPushButton::clicked, this, &TOptionsF::EquipmentDefault);
  return page;
}

// Filtration page: three checkable filter groups, the wave recognition method, the metrological
// check box and a defaults button.
QWidget* TOptionsF::BuildFiltrationPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  // The group's own check box switches that filter on or off. Watch is given the group itself as
  // well as the controls inside it.
  auto checkable = [&](const QString& title, const char* name) {
    auto* g = Named(new QGroupBox(title, page), name, title);
    g->setCheckable(true);
    v->addWidget(g);
    Watch(g);
    return g;
  };
  gbLF = checkable(QStringLiteral("Фильтр низкой частоты"), "gbLF");
  auto* lf = new QFormLayout(gbLF);
  auto* lfRow = new QHBoxLayout;
  // The spin box counts tenths of a hertz: the label shows step / 10 with one decimal, so 3..50
  // means 0.3..5.0 Hz. Example: 12 shows "1.2 Гц".
  udLF = Spin(gbLF, "udLF", QStringLiteral("Частота среза"), 3, 50);
  lbLFValue = Named(new QLabel(gbLF), "lbLFValue", QStringLiteral("Частота среза, Гц"));
  lfRow->addWidget(udLF);
  lfRow->addWidget(lbLFValue, 1);
  lf->addRow(QStringLiteral("Частота среза"), lfRow);
  // The label text changes only on valueChanged, so it follows whatever value is set into udLF.
  connect(udLF, &QSpinBox::valueChanged, this,
          [this](int step) { lbLFValue->setText(QString::number(step / 10.0, 'f', 1) + QStringLiteral(" Гц")); });
  gb50Hz = checkable(QStringLiteral("Сетевой фильтр (50 Гц)"), "gb50Hz");
  auto* hz = new QFormLayout(gb50Hz);
  // The centre is bounded to 45..55 and the allowed deviation from it to 1..5.
  se50Hz = Spin(gb50Hz, "se50Hz", QStringLiteral("Центральная частота"), 45, 55);
  se50HzDif = Spin(gb50Hz, "se50HzDif", QStringLiteral("Отклонение от центральной частоты"), 1, 5);
  hz->addRow(QStringLiteral("Центральная частота"), se50Hz);
  hz->addRow(QStringLiteral("Отклонение от центральной частоты"), se50HzDif);
  gbMidl = checkable(QStringLiteral("Усредняющий фильтр"), "gbMidl");
  auto* md = new QFormLayout(gbMidl);
  // The averaging window is bounded to 6..20 samples.
  seMidl = Spin(gbMidl, "seMidl", QStringLiteral("Количество отсчетов для усреднения"), 6, 20);
  md->addRow(QStringLiteral("Количество отсчетов для усреднения"), seMidl);
  auto* recognRow = new QHBoxLayout;
  const QString recognLabel = QStringLiteral("Распознавание зубцов");
  recognRow->addWidget(new QLabel(recognLabel + QStringLiteral(":"), page));
  cbRecognMethod = Named(new QComboBox(page), "cbRecognMethod", recognLabel);
  // Item order fixes the indices: 0 is the rule-based method and 1 is the wavelet marking. Any
  // code that reads or sets this combo's index relies on that order.
  cbRecognMethod->addItems({QStringLiteral("по правилам (прежний способ)"), QStringLiteral("вейвлет-разметка (рекомендуется)")});
  recognRow->addWidget(cbRecognMethod, 1);
  v->addLayout(recognRow);
  Watch(cbRecognMethod);
  cbMetrological = Named(new QCheckBox(QStringLiteral("Метрологический режим (не исп. фильтрацию + форсирование отчетов)"), page),
                         "cbMetrological", QStringLiteral("Метрологический режим"));
  v->addWidget(cbMetrological);
  btnFilterDefault = DefaultButton(page, "btnFilterDefault");
  v->addWidget(btnFilterDefault, 0, Qt::AlignRight);
  // These controls are watched in one pass here. The groups and the combo were watched as they
  // were made.
  for (QObject* o : {static_cast<QObject*>(udLF), static_cast<QObject*>(se50Hz), static_cast<QObject*>(se50HzDif),
                     static_cast<QObject*>(seMidl), static_cast<QObject*>(cbMetrological)})
    Watch(o);
  // Resets only this page. The filtration defaults from the configuration go into FData, then into
  // the controls. MarkModified is then called explicitly.
  connect(btnFilterDefault, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnFilterDefault);
    FData.LoadDefaults(TOptionsData::dfFiltration, Config());
    FiltrationToGUI();
    MarkModified();
  });
  return page;
}

// Colour page: the colour elements with their buttons on the left, and the preview on the right at
// twice the left's width.
QWidget* TOptionsF::BuildColorsPage() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Элементы для которых доступна настройка цвета:"), page));
  lbColors = Named(new QListWidget(page), "lbColors", QStringLiteral("Элементы для которых доступна настройка цвета"));
  // Rows follow ColorNames order. Row 0 is made current at once, so a current item exists before
  // any click.
  for (const std::string& n : ColorNames()) lbColors->addItem(Q(n));
  lbColors->setCurrentRow(0);
  left->addWidget(lbColors, 1);
  btnChangeColor = Named(new QPushButton(QStringLiteral("Изменить цвет элемента"), page), "btnChangeColor",
                         QStringLiteral("Изменить цвет элемента"));
  btnColorDefault = DefaultButton(page, "btnColorDefault");
  left->addWidget(btnChangeColor);
  left->addWidget(btnColorDefault);
  h->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Вид ЭКГ:"), page));
  pbPreview = new TColorPreview(page);
  right->addWidget(pbPreview, 1);
  h->addLayout(right, 2);
  // The button click is logged before ChangeColor; the double-click below opens the same action
  // without logging.
  connect(btnChangeColor, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnChangeColor);
    ChangeColor();
  });
  connect(lbColors, &QListWidget::itemDoubleClicked, this, [this] { ChangeColor(); });
  // Colour defaults go into FData and then to the list and preview through ColorsToGUI. The window
  // is marked modified.
  connect(btnColorDefault, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnColorDefault);
    FData.LoadDefaults(TOptionsData::dfColors, Config());
    ColorsToGUI();
    MarkModified();
  });
  return page;
}

// Alarm page: three ST thresholds in millivolts, as the group title says, and three blood-pressure
// limits.
QWidget* TOptionsF::BuildAlarmPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* st = new QGroupBox(QStringLiteral("Состояние ST-сегмента  [ мВольт ]"), page);
  auto* sf = new QFormLayout(st);
  // The fields are free text. Nothing here restricts what is typed; the row label is also the
  // accessible name given to Named.
  auto edit = [&](const char* name, const QString& label) {
    auto* e = Named(new QLineEdit(st), name, label);
    sf->addRow(label, e);
    Watch(e);
    return e;
  };
  edStTop = edit("edStTop", QStringLiteral("Допустимый подъем в точке \"J\" от исходной ЭКГ"));
  edStDown = edit("edStDown", QStringLiteral("Допустимое снижение в точке \"J\" от исходной ЭКГ"));
  edStShift = edit("edStShift", QStringLiteral("Допустимое смещение точки ST от исходной ЭКГ"));
  v->addWidget(st);
  auto* bp = new QGroupBox(QStringLiteral("Артериальное давление"), page);
  auto* bf = new QFormLayout(bp);
  auto spin = [&](const char* name, const QString& label, int lo, int hi) {
    auto* s = Spin(bp, name, label, lo, hi);
    bf->addRow(label, s);
    Watch(s);
    return s;
  };
  // Bounds: maximum systolic 100..270, maximum diastolic 70..150, allowed drop from the initial
  // value 10..40.
  seMaxPressureA = spin("seMaxPressureA", QStringLiteral("Максимально допустимое АДс"), 100, 270);
  seMaxPressureB = spin("seMaxPressureB", QStringLiteral("Максимально допустимое АДд"), 70, 150);
  seDownPressure = spin("seDownPressure", QStringLiteral("Допустимое снижение от исходного"), 10, 40);
  v->addWidget(bp);
  v->addStretch();
  btnAlarmDefault = DefaultButton(page, "btnAlarmDefault");
  v->addWidget(btnAlarmDefault, 0, Qt::AlignRight);
  // Alarm defaults go into FData and then to the controls through AlarmsToGUI. The window is
  // marked modified.
  connect(btnAlarmDefault, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnAlarmDefault);
    FData.LoadDefaults(TOptionsData::dfAlarms, Config());
    AlarmsToGUI();
    MarkModified();
  });
  return page;
}

// ECG control page: report header text, five option check boxes, the amplitude correction combo
// and a defaults button.
QWidget* TOptionsF::BuildEcgControlPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  const QString ownerLabel = QStringLiteral("Заголовок отчетов (название учреждения) - не более двух строк!");
  v->addWidget(new QLabel(ownerLabel, page));
  meOwner = Named(new QPlainTextEdit(page), "meOwner", ownerLabel);
  // 48 px is about two lines of text, which matches the label's two-line limit. Nothing in this
  // page enforces that limit.
  meOwner->setFixedHeight(48);
  v->addWidget(meOwner);
  Watch(meOwner);
  auto check = [&](const char* name, const QString& text) {
    auto* c = Named(new QCheckBox(text, page), name, text);
    v->addWidget(c);
    Watch(c);
    return c;
  };
  cbWorkloadAfterPause = check("cbWorkloadAfterPause", QStringLiteral("Разрешить возможность продолжения программы нагрузок из режима восстановления"));
  cbSysPrintDlg = check("cbSysPrintDlg", QStringLiteral("Отображать системный диалог выбора/настройки принтера перед печатью отчетов"));
  cbShowLeadSelect = check("cbShowLeadSelect", QStringLiteral("Отображать подсказку по выбранной схеме наложения электродов перед началом обследований"));
  cbStopAtAlarmChSS = check("cbStopAtAlarmChSS", QStringLiteral("Автоматически включать режим восстановления если ЧСС больше ЧСС субмакс. на протяжении 3 секунд"));
  cbSolidRepGrid = check("cbSolidRepGrid", QStringLiteral("В отчетах, при отображении ЭКГ, использовать плотную 1 мм сетку взамен используемой по умолчанию 5 мм"));
  auto* row = new QHBoxLayout;
  const QString amplLabel = QStringLiteral("Поправка амплитуды ЭКГ при просмотре и печати (не влияет на съем и сохранение)");
  row->addWidget(new QLabel(amplLabel, page), 1);
  // No items are added here. The combo's list comes from whatever code fills it.
  cbAmplScale = Named(new QComboBox(page), "cbAmplScale", amplLabel);
  row->addWidget(cbAmplScale);
  v->addLayout(row);
  Watch(cbAmplScale);
  v->addStretch();
  btnEcgControlDefault = DefaultButton(page, "btnEcgControlDefault");
  v->addWidget(btnEcgControlDefault, 0, Qt::AlignRight);
  // Defaults go into FData, then to the controls through EcgControlToGUI. The window is marked
  // modified.
  connect(btnEcgControlDefault, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnEcgControlDefault);
    FData.LoadDefaults(TOptionsData::dfEcgControl, Config());
    EcgControlToGUI();
    MarkModified();
  });
  return page;
}

// Database page: the connection frame, a connection check, and a toggle that shows the panel of
// backup, restore, optimise and export buttons.
QWidget* TOptionsF::BuildDatabasePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  frConnection = new TFBConnectionFrame(page);
  v->addWidget(frConnection);
  // Edits in the connection frame mark the window modified through the frame's Changed signal, not
  // through Watch.
  connect(frConnection, &TFBConnectionFrame::Changed, this, &TOptionsF::MarkModified);
  auto* row = new QHBoxLayout;
  btnCheckConn = Named(new QPushButton(QStringLiteral("Проверить подключение"), page), "btnCheckConn",
                       QStringLiteral("Проверить подключение"));
  btnShowExtra = Named(new QPushButton(QStringLiteral("Отобразить дополнительные функции"), page), "btnShowExtra",
                       QStringLiteral("Отобразить дополнительные функции"));
  // Being checkable, the button keeps a state. Its toggled signal drives pnExtra's visibility
  // directly, and the panel starts hidden to match the unchecked state.
  btnShowExtra->setCheckable(true);
  row->addWidget(btnCheckConn);
  row->addStretch();
  row->addWidget(btnShowExtra);
  v->addLayout(row);
  pnExtra = new QWidget(page);
  pnExtra->setObjectName(QStringLiteral("pnExtra"));
  auto* ex = new QHBoxLayout(pnExtra);
  auto button = [&](const char* name, const QString& text) {
    auto* b = Named(new QPushButton(text, pnExtra), name, text);
    ex->addWidget(b);
    return b;
  };
  btnBackup = button("btnBackup", QStringLiteral("Сохранить БД в архив"));
  btnRestore = button("btnRestore", QStringLiteral("Восстановить БД из архива"));
  btnCompress = button("btnCompress", QStringLiteral("Проверить и оптимизировать БД"));
  btnExportAll = button("btnExportAll", QStringLiteral("Экпортировать все обследования в ZIP архивы"));
  pnExtra->setVisible(false);
  v->addWidget(pnExtra);
  v->addStretch();
  connect(btnShowExtra, &QPushButton::toggled, pnExtra, &QWidget::setVisible);
  connect(btnCheckConn, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCheckConn);
    CheckConnection();
  });
  connect(btnBackup, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnBackup);
    TBackupDatabaseForm::Execute(this);
  });
  connect(btnRestore, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnRestore);
    TRestoreDatabaseForm::Execute(this);
  });
  connect(btnCompress, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCompress);
    // Unlike backup and restore, which use Execute, optimisation goes through ExecuteWithClose.
    TCompressDatabaseForm::ExecuteWithClose(this);
  });
  connect(btnExportAll, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnExportAll);
    ExportAll();
  });
  return page;
}

}  // namespace kv
