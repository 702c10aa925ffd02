/*
 * Edits and chooses load programs on three tabs: classic programs as a tree of programs and their
 * stages, and standard and stochastic programs as lists beside spin boxes. All program data lives
 * in FModel. List items and tree nodes store the model index, and tree nodes also store the stage
 * index (-1 for a program node), so edits go straight into the model entry. FFilling is set while
 * widgets are refilled by code, so that their change handlers leave fields and selection alone.
 * Deleting a program only marks it esDeleted, and the fill methods skip such entries. After the
 * dialog is accepted, StoreChoice builds a candidate from the shown tab, lets
 * TProgramEditorLogic::Choose give its model index, writes the model to the database and records
 * the program's ID as the last one chosen.
 */
#include "fmProgramEditor.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kv_guiclasses.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "kv_utils.h"
#include "fOneLineDlg.h"
#include "uPacientCardLogic.h"
#include "uProgramEditorLogic.h"

namespace kv {
namespace {

// kIndexRole holds the program's index in FModel, not its row. kStageRole holds the stage index on
// tree nodes, with -1 marking a program node.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kStageRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Creates a named spin box whose range and step limit what the user can enter; setValue clamps any
// value outside the range.
QSpinBox* Spin(QWidget* parent, const char* name, const QString& accessible, int lo, int hi, int step) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setAccessibleName(accessible);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  return s;
}


}  // namespace

TProgramEditor::TProgramEditor(QWidget* parent)
    : QDialog(parent ? parent : DialogOwner()), FModel(std::make_unique<TStressProgramModel>()) {
  setObjectName("ProgramEditor");
  setWindowTitle("Программы нагрузок");
  pages = Named(new QTabWidget(this), "pages", "Виды программ нагрузок");
  // ShownList, UpdateEnabled, UpdateTitle, StoreChoice and SelectLastChosen compare the tab index
  // with pgClassic, pgStandard and pgStochastic, so this tab order and those values must stay in
  // step.
  pages->addTab(MakeClassicPage(), "Классические");
  pages->addTab(MakeStandardPage(), "Стандартные");
  pages->addTab(MakeStochasticPage(), "Стохастические");
  btnOk = Named(new QPushButton("Продолжить", this), "btnOk", "Продолжить");
  btnCancel = Named(new QPushButton("Отменить", this), "btnCancel", "Отменить");
  // With auto-default off, no focused button takes Return; keyPressEvent handles Return, Enter and
  // Space itself.
  btnOk->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  auto* l = new QVBoxLayout(this);
  l->addWidget(pages, 1);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  l->addLayout(b);
  resize(620, 420);

  connect(pages, &QTabWidget::currentChanged, this, [this] { UpdateEnabled(); });
  connect(btnOk, &QPushButton::clicked, this, &TProgramEditor::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TProgramEditor::CancelClick);

  // Fields of a new standard and a new stochastic program until a list row is chosen.
  const TStressProgram st = TStressProgramModel::NewProgram(pkStandard, nullptr);
  const TStressProgram sc = TStressProgramModel::NewProgram(pkStochastic, nullptr);
  // Without FFilling, setting sbLoadPower would make its handler overwrite the warm-up and
  // cool-down powers just set. Step times are in seconds and show as whole minutes, so 180 s shows
  // 3.
  FFilling = true;
  sbWarmPower->setValue(st.Steps[0].Power);
  sbWarmMin->setValue(st.Steps[0].Time / 60);
  sbLoadPower->setValue(st.Steps[1].Power);
  sbLoadMin->setValue(st.Steps[1].Time / 60);
  sbCoolPower->setValue(st.Steps[2].Power);
  sbCoolMin->setValue(st.Steps[2].Time / 60);
  sbMeanPower->setValue(sc.Steps[0].Power);
  sbMinutes->setValue(sc.Steps[0].Time / 60);
  sbMaxPower->setValue(sc.Steps[1].Power);
  FFilling = false;
  // FillLists picks the first standard row, if there is one, and loads its values over these
  // defaults.
  FillLists();
  FillTree();
  UpdateEnabled();
}

TProgramEditor::~TProgramEditor() = default;

QWidget* TProgramEditor::MakeClassicPage() {
  auto* page = new QWidget(this);
  tvClassic = Named(new QTreeWidget(page), "tvClassic", "Классические программы");
  tvClassic->setHeaderHidden(true);
  // The filter turns the Delete key into DeleteNodeClick for the tree.
  tvClassic->installEventFilter(this);
  btnNewProgram = Named(new QPushButton("Новая программа", page), "btnNewProgram", "Новая программа");
  btnAddStage = Named(new QPushButton("Добавить ступень", page), "btnAddStage", "Добавить ступень");
  btnDeleteNode = Named(new QPushButton("Удалить ступень/программу", page), "btnDeleteNode", "Удалить ступень/программу");
  for (QPushButton* p : {btnNewProgram, btnAddStage, btnDeleteNode}) p->setAutoDefault(false);
  edPower = Named(new QLineEdit(page), "edPower", "Мощность ступени");
  // At most three characters, so up to 999 can be typed; the textEdited handler clamps the value
  // with ClampStagePower.
  edPower->setMaxLength(3);
  edPower->setFixedWidth(50);
  lblPower = new QLabel("Мощность [Вт]", page);
  lblPower->setBuddy(edPower);
  btnPowerMenu = Named(new QToolButton(page), "btnPowerMenu", "Выбор мощности");
  btnPowerMenu->setText("...");
  btnPowerMenu->setPopupMode(QToolButton::InstantPopup);
  auto* pm = new QMenu(btnPowerMenu);
  pm->setObjectName("mnuPower");
  // The "ЭКГ покоя" entry sets the stage power to 0.
  pm->addAction("ЭКГ покоя")->setData(0);
  // Adds 16 entries, from 25 to 400 W in steps of 25; each action's data is the power in watts.
  for (int w = 25; w <= 400; w += 25) pm->addAction(QString("%1 Вт").arg(w))->setData(w);
  connect(pm, &QMenu::triggered, this, [this](QAction* a) { SetStagePower(a->data().toInt()); });
  btnPowerMenu->setMenu(pm);
  edTime = Named(new QLineEdit(page), "edTime", "Длительность ступени");
  edTime->setInputMask("99:99");
  edTime->setFixedWidth(60);
  lblTime = new QLabel("Длительность [ММ:СС]", page);
  lblTime->setBuddy(edTime);
  btnTimeMenu = Named(new QToolButton(page), "btnTimeMenu", "Выбор длительности");
  btnTimeMenu->setText("...");
  btnTimeMenu->setPopupMode(QToolButton::InstantPopup);
  auto* tm = new QMenu(btnTimeMenu);
  tm->setObjectName("mnuTime");
  // The data of these actions is the stage time in seconds.
  tm->addAction("1 Минута")->setData(60);
  tm->addAction("2 Минуты")->setData(120);
  tm->addAction("3 Минуты")->setData(180);
  connect(tm, &QMenu::triggered, this, [this](QAction* a) { SetStageTime(a->data().toInt()); });
  btnTimeMenu->setMenu(tm);

  auto* l = new QVBoxLayout(page);
  l->addWidget(tvClassic, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnNewProgram);
  buttons->addWidget(btnAddStage);
  buttons->addWidget(btnDeleteNode);
  buttons->addStretch(1);
  l->addLayout(buttons);
  auto* stage = new QHBoxLayout;
  stage->addWidget(lblPower);
  stage->addWidget(edPower);
  stage->addWidget(btnPowerMenu);
  stage->addSpacing(16);
  stage->addWidget(lblTime);
  stage->addWidget(edTime);
  stage->addWidget(btnTimeMenu);
  stage->addStretch(1);
  l->addLayout(stage);

  connect(tvClassic, &QTreeWidget::currentItemChanged, this, [this] {
    // During FillTree the handler is skipped; FillTree calls StageNodeChanged and UpdateEnabled
    // itself once the tree is rebuilt.
    if (FFilling) return;
    StageNodeChanged();
    UpdateEnabled();
  });
  connect(btnNewProgram, &QPushButton::clicked, this, &TProgramEditor::NewProgramClick);
  connect(btnAddStage, &QPushButton::clicked, this, &TProgramEditor::AddStageClick);
  connect(btnDeleteNode, &QPushButton::clicked, this, &TProgramEditor::DeleteNodeClick);
  // textEdited fires only on user edits, not on setText, so SetStagePower writing back into
  // edPower cannot loop. Text that is not an integer is ignored.
  connect(edPower, &QLineEdit::textEdited, this, [this](const QString& text) {
    int v = 0;
    if (TPacientCardLogic::TryInt(text.toStdString(), v)) SetStagePower(TProgramEditorLogic::ClampStagePower(v));
  });
  connect(edTime, &QLineEdit::textEdited, this, [this](const QString& text) {
    int sec = 0;
    // The stage time changes only when TryStrToSec parses the masked text.
    if (TryStrToSec(text.toStdString(), sec)) SetStageTime(sec);
  });
  return page;
}

QWidget* TProgramEditor::MakeStandardPage() {
  auto* page = new QWidget(this);
  lbStandard = Named(new QListWidget(page), "lbStandard", "Стандартные программы");
  sbWarmPower = Spin(page, "sbWarmPower", "Мощность разминки", 25, 200, 5);
  sbWarmMin = Spin(page, "sbWarmMin", "Длительность разминки", 1, 30, 1);
  sbLoadPower = Spin(page, "sbLoadPower", "Мощность нагрузки", 25, 400, 5);
  sbLoadMin = Spin(page, "sbLoadMin", "Длительность нагрузки", 1, 120, 1);
  sbCoolPower = Spin(page, "sbCoolPower", "Мощность восстановления", 25, 200, 5);
  sbCoolMin = Spin(page, "sbCoolMin", "Длительность восстановления", 1, 30, 1);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Мощность [Вт]", page), 0, 1);
  g->addWidget(new QLabel("Время [мин]", page), 0, 2);
  const char* names[] = {"Разминка", "Нагрузка", "Восстановление"};
  QSpinBox* boxes[3][2] = {{sbWarmPower, sbWarmMin}, {sbLoadPower, sbLoadMin}, {sbCoolPower, sbCoolMin}};
  for (int r = 0; r < 3; ++r) {
    g->addWidget(new QLabel(names[r], page), r + 1, 0);
    g->addWidget(boxes[r][0], r + 1, 1);
    g->addWidget(boxes[r][1], r + 1, 2);
  }
  auto* l = new QHBoxLayout(page);
  l->addWidget(lbStandard, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(g);
  right->addStretch(1);
  l->addLayout(right);
  // A new load power resets both the warm-up and cool-down powers to WarmUpForLoad(load). FFilling
  // skips this while a stored program is loaded, so its own warm-up and cool-down values stay.
  connect(sbLoadPower, &QSpinBox::valueChanged, this, [this](int load) {
    if (FFilling) return;
    const int warm = TProgramEditorLogic::WarmUpForLoad(load);
    sbWarmPower->setValue(warm);
    sbCoolPower->setValue(warm);
  });
  // The title follows every spin change, including those made while filling.
  for (QSpinBox* s : {sbWarmPower, sbWarmMin, sbLoadPower, sbLoadMin, sbCoolPower, sbCoolMin})
    connect(s, &QSpinBox::valueChanged, this, [this] { UpdateTitle(); });
  connect(lbStandard, &QListWidget::currentRowChanged, this, [this] { ListRowChanged(lbStandard); });
  return page;
}

QWidget* TProgramEditor::MakeStochasticPage() {
  auto* page = new QWidget(this);
  lbStochastic = Named(new QListWidget(page), "lbStochastic", "Стохастические программы");
  sbMeanPower = Spin(page, "sbMeanPower", "Средняя нагрузочная мощность", 25, 400, 5);
  sbMaxPower = Spin(page, "sbMaxPower", "Максимальная нагрузочная мощность", 25, 400, 5);
  sbMinutes = Spin(page, "sbMinutes", "Длительность программы", 5, 120, 1);
  auto* f = new QFormLayout;
  f->addRow("Средняя нагрузочная мощность [Вт]", sbMeanPower);
  f->addRow("Максимальная нагрузочная мощность [Вт]", sbMaxPower);
  f->addRow("Длительность программы [мин]", sbMinutes);
  auto* l = new QHBoxLayout(page);
  l->addWidget(lbStochastic, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(f);
  right->addStretch(1);
  l->addLayout(right);
  connect(sbMeanPower, &QSpinBox::valueChanged, this, [this](int mean) {
    if (FFilling) return;
    // The current maximum is passed in, so StochasticMaxForMean decides from both values what the
    // maximum becomes.
    sbMaxPower->setValue(TProgramEditorLogic::StochasticMaxForMean(mean, sbMaxPower->value()));
  });
  for (QSpinBox* s : {sbMeanPower, sbMaxPower, sbMinutes})
    connect(s, &QSpinBox::valueChanged, this, [this] { UpdateTitle(); });
  connect(lbStochastic, &QListWidget::currentRowChanged, this, [this] { ListRowChanged(lbStochastic); });

  // A single action serves both lists. DeleteListClick acts on the list of the tab shown, and
  // UpdateEnabled enables it only when that list has a current row.
  actDelete = new QAction("Удалить", this);
  actDelete->setObjectName("actDelete");
  connect(actDelete, &QAction::triggered, this, &TProgramEditor::DeleteListClick);
  for (QListWidget* list : {lbStandard, lbStochastic}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addAction(actDelete);
    list->installEventFilter(this);
  }
  return page;
}

void TProgramEditor::FillLists() {
  // FFilling stops ListRowChanged from reacting while the lists are cleared and refilled.
  FFilling = true;
  lbStandard->clear();
  lbStochastic->clear();
  for (int i = 0; i < FModel->Count(); ++i) {
    const TStressProgram& p = FModel->GetStressProgram(i);
    if (p.EditState == esDeleted) continue;
    // Classic programs are skipped here; the tree shows them.
    QListWidget* list = p.Kind == pkStandard ? lbStandard : p.Kind == pkStochastic ? lbStochastic : nullptr;
    if (list == nullptr) continue;
    auto* item = new QListWidgetItem(Q(p.Name), list);
    // The model index is stored because rows differ from it: with model entries [classic,
    // standard, deleted standard, stochastic], lbStandard row 0 holds index 1 and lbStochastic row
    // 0 holds index 3.
    item->setData(kIndexRole, i);
  }
  FFilling = false;
  if (lbStandard->count() > 0) {
    lbStandard->setCurrentRow(0);
    ListRowChanged(lbStandard);
  }
}

// The tree is rebuilt whole after each change of its structure. The node for selectProgram is
// chosen, or its stage node when selectStage >= 0; with no match, nothing is current.
void TProgramEditor::FillTree(int selectProgram, int selectStage) {
  FFilling = true;
  tvClassic->clear();
  QTreeWidgetItem* select = nullptr;
  for (int i = 0; i < FModel->Count(); ++i) {
    const TStressProgram& p = FModel->GetStressProgram(i);
    if (p.Kind != pkClassic || p.EditState == esDeleted) continue;
    auto* top = new QTreeWidgetItem(tvClassic, {Q(p.Name)});
    top->setData(0, kIndexRole, i);
    top->setData(0, kStageRole, -1);
    // A negative selectStage selects the program node itself.
    if (i == selectProgram && selectStage < 0) select = top;
    for (int s = 0; s < static_cast<int>(p.Steps.size()); ++s) {
      auto* child = new QTreeWidgetItem(top, {Q(FModel->BuildStepDescr(i, s))});
      child->setData(0, kIndexRole, i);
      child->setData(0, kStageRole, s);
      if (i == selectProgram && s == selectStage) select = child;
    }
  }
  FFilling = false;
  if (select) {
    if (select->parent()) select->parent()->setExpanded(true);
    select->setExpanded(true);
    tvClassic->setCurrentItem(select);
    tvClassic->scrollToItem(select);
  }
  // These run even when nothing was selected, so the stage fields are cleared and the buttons
  // disabled for an empty selection.
  StageNodeChanged();
  UpdateEnabled();
}

void TProgramEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each time the dialog is shown, the last chosen program is selected again.
  SelectLastChosen();
}

void TProgramEditor::SelectLastChosen() {
  if (gKVConfig == nullptr) return;
  const int32_t id = gKVConfig->GetLastProgramId();
  for (int i = 0; i < FModel->Count(); ++i) {
    const TStressProgram& p = FModel->GetStressProgram(i);
    // A stored ID of 0 or less, or a deleted program, is skipped; if no program matches, the
    // current tab and selection stay as they are.
    if (p.ID != id || id <= 0 || p.EditState == esDeleted) continue;
    if (p.Kind == pkClassic) {
      pages->setCurrentIndex(pgClassic);
      FillTree(i, -1);
    } else {
      QListWidget* list = p.Kind == pkStandard ? lbStandard : lbStochastic;
      pages->setCurrentIndex(p.Kind == pkStandard ? pgStandard : pgStochastic);
      for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(kIndexRole).toInt() == i) list->setCurrentRow(r);
    }
    break;
  }
  UpdateEnabled();
}

void TProgramEditor::ListRowChanged(QListWidget* list) {
  if (FFilling) return;
  QListWidgetItem* item = list->currentItem();
  if (item != nullptr) {
    const TStressProgram& p = FModel->GetStressProgram(item->data(kIndexRole).toInt());
    FFilling = true;
    // Values are loaded only when the step count fits the kind (3 for standard, 2 for stochastic);
    // otherwise the fields keep their previous values. Times show as whole minutes, so 90 s shows
    // as 1.
    if (p.Kind == pkStandard && p.Steps.size() == 3) {
      sbWarmPower->setValue(p.Steps[0].Power);
      sbWarmMin->setValue(p.Steps[0].Time / 60);
      sbLoadPower->setValue(p.Steps[1].Power);
      sbLoadMin->setValue(p.Steps[1].Time / 60);
      sbCoolPower->setValue(p.Steps[2].Power);
      sbCoolMin->setValue(p.Steps[2].Time / 60);
    } else if (p.Kind == pkStochastic && p.Steps.size() == 2) {
      sbMeanPower->setValue(p.Steps[0].Power);
      sbMinutes->setValue(p.Steps[0].Time / 60);
      sbMaxPower->setValue(p.Steps[1].Power);
    }
    FFilling = false;
  }
  UpdateEnabled();
}

// Returns false when the tree has no current node; on a program node, stage becomes -1.
bool TProgramEditor::SelectedNode(int& program, int& stage) const {
  const QTreeWidgetItem* item = tvClassic->currentItem();
  if (item == nullptr) return false;
  program = item->data(0, kIndexRole).toInt();
  stage = item->data(0, kStageRole).toInt();
  return true;
}

QListWidget* TProgramEditor::ShownList() const {
  switch (pages->currentIndex()) {
    case pgStandard: return lbStandard;
    case pgStochastic: return lbStochastic;
    default: return nullptr;
  }
}

void TProgramEditor::UpdateEnabled() {
  // "Удалить" works on the list of the page shown, and only on a chosen row of it.
  QListWidget* list = ShownList();
  actDelete->setEnabled(list != nullptr && list->currentItem() != nullptr);
  int program = -1, stage = -1;
  const bool node = SelectedNode(program, stage);
  const bool stageNode = node && stage >= 0;
  bool ok = true;
  // On the classic tab, OK needs a selected node whose program has at least one stage; the other
  // tabs always allow it.
  if (pages->currentIndex() == pgClassic) ok = node && !FModel->GetStressProgram(program).Steps.empty();
  btnOk->setEnabled(ok);
  btnAddStage->setEnabled(node);
  btnDeleteNode->setEnabled(node);
  // The power and time controls are enabled only for a stage node.
  for (QWidget* w : std::initializer_list<QWidget*>{edPower, btnPowerMenu, lblPower, edTime, btnTimeMenu, lblTime})
    w->setEnabled(stageNode);
  UpdateTitle();
}

void TProgramEditor::UpdateTitle() {
  std::string what;
  switch (pages->currentIndex()) {
    case pgStandard:
      // For example, 50/100/50 W and 3/5/3 minutes give the title "Программы нагрузок (Стандарт.
      // 50/100/50 Вт; 3/5/3 Мин)".
      what = Format("Стандарт. %d/%d/%d Вт; %d/%d/%d Мин", sbWarmPower->value(), sbLoadPower->value(),
                    sbCoolPower->value(), sbWarmMin->value(), sbLoadMin->value(), sbCoolMin->value());
      break;
    case pgStochastic:
      what = Format("Стохаст. %d Вт(макс %d) %d Мин ", sbMeanPower->value(), sbMaxPower->value(), sbMinutes->value());
      break;
    default: {
      int program = -1, stage = -1;
      what = SelectedNode(program, stage) ? FModel->GetStressProgram(program).Name : "ничего не выбрано";
    }
  }
  setWindowTitle(Q("Программы нагрузок (" + what + ")"));
}

void TProgramEditor::StageNodeChanged() {
  int program = -1, stage = -1;
  if (SelectedNode(program, stage) && stage >= 0) {
    // at() throws if the stored stage index is past the program's steps.
    const TStressProgramStep& s = FModel->GetStressProgram(program).Steps.at(static_cast<size_t>(stage));
    edPower->setText(QString::number(s.Power));
    edTime->setText(Q(BuildTimeString(s.Time)));
  } else {
    edPower->clear();
    edTime->clear();
  }
}

void TProgramEditor::NewProgramClick() {
  TLogHelper::LogUA(btnNewProgram);
  std::string name;
  // The dialog is asked again until the name is unused or the user cancels; a cancel leaves the
  // model unchanged.
  for (;;) {
    if (!TOneLineDlg::Execute("Создание новой программы нагрузок", "Введите имя новой программы нагрузок", name))
      return;
    if (!FModel->IsProgramExists(name)) break;
    TMsgDlg::ShowW(Format("Программа с именем \"%s\" уже существует! Введите другое имя..", name.c_str()));
  }
  LogI(Format("Создана новая программа нагрузок [%s]", name.c_str()));
  TStressProgram p = TStressProgramModel::NewProgram(pkClassic, nullptr);
  p.Name = name;
  // Append puts the program last, so Count() - 1 is its index and FillTree selects its node.
  FModel->Append(p);
  FillTree(FModel->Count() - 1, -1);
}

void TProgramEditor::AddStageClick() {
  int program = -1, stage = -1;
  if (!SelectedNode(program, stage)) return;
  TLogHelper::LogUA(btnAddStage);
  TStressProgram& p = FModel->GetStressProgram(program);
  // On a stage node, the new stage goes right after it: with stage 1 selected, it is inserted at
  // 2.
  const int at = stage + 1;  // 0 on a program node
  p.Steps.insert(p.Steps.begin() + at, TProgramEditorLogic::NewStageAt(p, at));
  FModel->AssignEditState(program);
  LogI(Format("Добавлена ступень [%s]..", FModel->BuildStepDescr(program, at).c_str()));
  // The tree is refilled with the new stage selected.
  FillTree(program, at);
}

void TProgramEditor::DeleteNodeClick() {
  int program = -1, stage = -1;
  if (!SelectedNode(program, stage)) return;
  TLogHelper::LogUA(btnDeleteNode);
  TStressProgram& p = FModel->GetStressProgram(program);
  if (stage < 0) {
    if (!TMsgDlg::ShowYesNo(Format("Удалить программу \"%s\"?", p.Name.c_str()))) return;
    LogI(Format("Удаление программа нагрузок [%s]..", p.Name.c_str()));
    // The program is only marked deleted, and it stays in the model until ApplyToDB; the refilled
    // tree has nothing selected.
    p.EditState = esDeleted;
    FillTree();
    return;
  }
  LogI(Format("Удаление ступени [%s]..", FModel->BuildStepDescr(program, stage).c_str()));
  // A stage is removed without confirmation.
  p.Steps.erase(p.Steps.begin() + stage);
  FModel->AssignEditState(program);
  // The previous stage gets the selection; deleting stage 0 gives -1, so the program node is
  // selected instead.
  FillTree(program, stage - 1);
}

void TProgramEditor::DeleteListClick() {
  QListWidget* list = ShownList();
  if (list == nullptr) throw EAssertionFailed("Wrong implementation!", "src/fmProgramEditor", 0);
  QListWidgetItem* item = list->currentItem();
  // The Delete key also reaches this method through the event filter, so the action's enabled
  // state is checked again here.
  if (item == nullptr || !actDelete->isEnabled()) return;
  TLogHelper::LogUA(actDelete);
  const int index = item->data(kIndexRole).toInt();
  TStressProgram& p = FModel->GetStressProgram(index);
  if (!TMsgDlg::ShowYesNo(Format("Удалить программу \"%s\"?", p.Name.c_str()))) return;
  p.EditState = esDeleted;
  // The refill selects the first standard row again.
  FillLists();
  UpdateEnabled();
}

void TProgramEditor::SetStagePower(int watts) {
  int program = -1, stage = -1;
  if (!SelectedNode(program, stage) || stage < 0) return;
  FModel->GetStressProgram(program).Steps.at(static_cast<size_t>(stage)).Power = watts;
  FModel->AssignEditState(program);
  const std::string descr = FModel->BuildStepDescr(program, stage);
  // Only this node's text is updated, without refilling the tree, so the current item and the
  // focus stay where they are.
  tvClassic->currentItem()->setText(0, Q(descr));
  // While the user types in the field, the text is not replaced by the value that was stored.
  if (!edPower->hasFocus()) edPower->setText(QString::number(watts));
  LogI(Format("Изменена мощность, теперь [%s]..", descr.c_str()));
}

void TProgramEditor::SetStageTime(int seconds) {
  int program = -1, stage = -1;
  if (!SelectedNode(program, stage) || stage < 0) return;
  FModel->GetStressProgram(program).Steps.at(static_cast<size_t>(stage)).Time = seconds;
  FModel->AssignEditState(program);
  const std::string descr = FModel->BuildStepDescr(program, stage);
  tvClassic->currentItem()->setText(0, Q(descr));
  if (!edTime->hasFocus()) edTime->setText(Q(BuildTimeString(seconds)));
  LogI(Format("Изменена длительность, теперь [%s]..", descr.c_str()));
}

void TProgramEditor::OkClick() {
  // Also reached from keyPressEvent, so a disabled OK button does nothing.
  if (!btnOk->isEnabled()) return;
  TLogHelper::LogUA(btnOk);
  accept();
}

void TProgramEditor::CancelClick() {
  TLogHelper::LogUA(btnCancel);
  // Confirmation is asked only when the model has unsaved changes; \r breaks the line in the
  // message.
  if (FModel->IsModified() && !TMsgDlg::ShowYesNo("Все выполненные изменения будут утеряны.\rПродолжить?")) return;
  reject();
}

int32_t TProgramEditor::StoreChoice() {
  TStressProgram candidate;
  switch (pages->currentIndex()) {
    case pgStandard: {
      const int powers[3] = {sbWarmPower->value(), sbLoadPower->value(), sbCoolPower->value()};
      const int minutes[3] = {sbWarmMin->value(), sbLoadMin->value(), sbCoolMin->value()};
      // The spin values are in minutes; BuildStandard turns them into the program's steps.
      candidate = TProgramEditorLogic::BuildStandard(powers, minutes);
      break;
    }
    case pgStochastic:
      candidate = TProgramEditorLogic::BuildStochastic(sbMeanPower->value(), sbMaxPower->value(), sbMinutes->value());
      break;
    default: {
      int program = -1, stage = -1;
      if (!SelectedNode(program, stage))
        throw EAssertionFailed("Controls enabling should be managed!", "src/fmProgramEditor", 0);
      candidate = FModel->GetStressProgram(program);
    }
  }
  // Choose returns the candidate's index in the model. The ID is read only after ApplyToDB has
  // written the model.
  const int index = TProgramEditorLogic::Choose(*FModel, candidate);
  FModel->ApplyToDB();
  const int32_t id = FModel->GetStressProgram(index).ID;
  if (gKVConfig) gKVConfig->SetLastProgramId(id);
  LogI(Format("Выбрана [%s]", FModel->BuildProgrFullDescr(index).c_str()));
  return id;
}

// programId is set only when the dialog is accepted; on cancel it keeps its value.
bool TProgramEditor::Execute(int32_t& programId) {
  LogI("Программы нагрузок - открытие..");
  TProgramEditor f;
  if (f.exec() != QDialog::Accepted) {
    LogI("Программы нагрузок - все действия были отменены пользователем");
    return false;
  }
  LogI("Программы нагрузок - все действия подтверждены пользователем.");
  programId = f.StoreChoice();
  return true;
}

void TProgramEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Escape calls QDialog::reject directly, without CancelClick's question about unsaved changes.
    case Qt::Key_Escape: QDialog::reject(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // These keys are consumed even when OK is disabled.
      if (btnOk->isEnabled()) OkClick();
      return;
    default: QDialog::keyPressEvent(event);
  }
}

bool TProgramEditor::eventFilter(QObject* watched, QEvent* event) {
  // The Delete key is consumed in the tree and in both lists even when deleting is disabled, so
  // the widget itself never receives it.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    if (watched == tvClassic) {
      if (btnDeleteNode->isEnabled()) DeleteNodeClick();
      return true;
    }
    if (watched == lbStandard || watched == lbStochastic) {
      if (actDelete->isEnabled()) DeleteListClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv
