/*
 * Builds the main menu: six actions shown as tool buttons in a two-row grid, three large (the two
 * examinations and the catalog) over three small (settings, help, close). The examination buttons
 * check the database connection and then run TExamFlow through TWindowSteps, which opens the card,
 * program, leads, live and viewer windows in turn. Each activation of the window queues one check
 * that writes the configured connection string into the thread's connection and opens it. If that
 * fails, a notice and the settings window follow. Closing the window emits Closed.
 */
#include "fMain.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "fCatalog.h"
#include "fEcgRTViewer.h"
#include "fEcgViewerStatic.h"
#include "fExamLeads.h"
#include "fHelp.h"
#include "fNewExam.h"
#include "fmProgramEditor.h"
#include "kv_application.h"
#include "kv_guiclasses.h"
#include "uExamFlow.h"
#include "fOptions.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_glyphs.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"

namespace kv {
namespace {

// The examination loop's windows. The main window is hidden from the live window until the
// viewer after it is closed.
class TWindowSteps : public TExamFlowSteps {
 public:
  explicit TWindowSteps(QWidget* main) : FMain(main) {}
  bool Card(int kind, int32_t& examId, bool& newPacient) override {
    FHider.reset();  // a recording not kept opened no viewer
    return TNewExamF::Execute(kind, examId, newPacient);
  }
  bool ConfirmCancel() override { return TMsgDlg::ShowYesNo(TExamFlow::kCancelQuestion); }
  bool Program(int32_t& programId) override { return TProgramEditor::Execute(programId); }
  bool Leads(int32_t examId) override { return TExamLeadsF::Execute(examId); }
  // The hider is created before the live window opens, so the main window is hidden while it runs.
  // A recording that is not kept releases the hider at once. A kept one leaves the hider in FHider
  // for Viewer.
  bool Live(int32_t examId, int32_t programId) override {
    FHider = TFormHider::Create(FMain);
    const bool kept = TEcgRTViewerF::Execute(examId, programId);
    if (!kept) FHider.reset();
    return kept;
  }
  void Viewer(int32_t examId) override {
    // Moving FHider into a local keeps the main window hidden for the whole viewer. The main
    // window comes back when Viewer returns, also by an exception, and FHider is left empty.
    const std::shared_ptr<TFormHider> hider = std::move(FHider);
    TEcgViewerStaticF::Execute(examId);
  }
  // This returns false, so the loop goes on, when the application object is not a TKvApplication.
  bool TerminationRequested() override {
    const auto* app = qobject_cast<const TKvApplication*>(QCoreApplication::instance());
    return app != nullptr && app->TerminationRequested();
  }

 private:
  QWidget* FMain;
  std::shared_ptr<TFormHider> FHider;  // released with the steps, also after an exception
};

// A short ECG strip on millimetre paper, the glyph of the examination buttons.
QIcon EcgGlyph(bool withLoad) {
  // The glyph is drawn on a 48-pixel square of paper.
  QPixmap pm = EcgPaperPixmap(48, 4, 0.5);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // With a load the trace sits higher, so the wheels fit below it. The wheels are centred at y 38
  // with radius 7, covering 31 to 45. With a load the R peak reaches 22 − 18 = 4 and the S dip 28.
  // Without one they are 10 and 34.
  const int base = withLoad ? 22 : 28;
  path.moveTo(0, base);
  path.lineTo(12, base);
  path.lineTo(15, base - 3);
  path.lineTo(18, base);
  path.lineTo(21, base + 3);
  path.lineTo(24, base - 18);
  path.lineTo(27, base + 6);
  path.lineTo(30, base);
  // The T wave is a cubic bump whose control points lie 5 pixels above the base.
  path.cubicTo(34, base - 5, 38, base - 5, 42, base);
  path.lineTo(48, base);
  p.setPen(QPen(QColor(20, 20, 60), 2));
  p.drawPath(path);
  if (withLoad) {  // a wheel: the ergometer
    p.setPen(QPen(QColor(64, 0, 128), 2));
    p.drawEllipse(QPointF(14, 38), 7, 7);
    p.drawEllipse(QPointF(34, 38), 7, 7);
    p.drawLine(QPointF(14, 38), QPointF(24, 30));
    p.drawLine(QPointF(24, 30), QPointF(34, 38));
  }
  p.setPen(QPen(QColor(240, 110, 110), 1));
  // The frame is drawn from 0 to 47 so that its one-pixel pen stays inside the 48-pixel pixmap.
  p.drawRect(0, 0, 47, 47);
  return QIcon(pm);
}

}  // namespace

TMainF::TMainF(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainF"));
  setWindowTitle(QStringLiteral(" Выберите опцию"));
  // CustomizeWindowHint leaves only the listed hints: a title, a system menu and a close button,
  // with no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(505, 149);
  QStyle* st = style();

  actNewEcgExam = MakeAction("actNewEcgExam", QStringLiteral("Экг покоя"), EcgGlyph(false));
  actNewBicExam = MakeAction("actNewBicExam", QStringLiteral("Велоэргометрия"), EcgGlyph(true));
  actShowCataog = MakeAction("actShowCataog", QStringLiteral("Картотека"), st->standardIcon(QStyle::SP_DirIcon));
  actShowOptions = MakeAction("actShowOptions", QStringLiteral("Настройки"),
                              st->standardIcon(QStyle::SP_FileDialogDetailedView));
  actShowHelp = MakeAction("actShowHelp", QStringLiteral("Справка"), st->standardIcon(QStyle::SP_DialogHelpButton));
  actClose = MakeAction("actClose", QStringLiteral("Завершение работы"),
                        st->standardIcon(QStyle::SP_DialogCloseButton));

  connect(actNewEcgExam, &QAction::triggered, this, &TMainF::actNewEcgExamExecute);
  connect(actNewBicExam, &QAction::triggered, this, &TMainF::actNewBicExamExecute);
  connect(actShowCataog, &QAction::triggered, this, &TMainF::actShowCataogExecute);
  connect(actShowHelp, &QAction::triggered, this, [this] {
    TLogHelper::LogUA(actShowHelp);
    THelpF::Execute(this);
  });
  connect(actClose, &QAction::triggered, this, &TMainF::actCloseExecute);
  connect(actShowOptions, &QAction::triggered, this, &TMainF::actShowOptionsExecute);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setSpacing(6);
  grid->addWidget(MakeButton(actNewEcgExam, true), 0, 0);
  grid->addWidget(MakeButton(actNewBicExam, true), 0, 1);
  grid->addWidget(MakeButton(actShowCataog, true), 0, 2);
  grid->addWidget(MakeButton(actShowOptions, false), 1, 0);
  grid->addWidget(MakeButton(actShowHelp, false), 1, 1);
  grid->addWidget(MakeButton(actClose, false), 1, 2);
  // The stretch of 3 to 1 gives the row of large buttons three times the spare height of the lower
  // row.
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 1);

  // The window is centred on the primary screen's available area. With no primary screen it stays
  // where the window system puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// The action is owned by the window and added to its actions. Its object name is what MakeButton
// and ButtonOf build the button's name from.
QAction* TMainF::MakeAction(const char* name, const QString& caption, const QIcon& icon) {
  auto* a = new QAction(icon, caption, this);
  a->setObjectName(QString::fromLatin1(name));
  addAction(a);
  return a;
}

QToolButton* TMainF::MakeButton(QAction* action, bool large) {
  auto* b = new QToolButton(this);
  b->setDefaultAction(action);
  // ButtonOf finds the button by this "btn_" name.
  b->setObjectName(QStringLiteral("btn_") + action->objectName());
  b->setAccessibleName(action->text());
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
  b->setIconSize(large ? QSize(48, 48) : QSize(16, 16));
  if (large) {
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
  }
  return b;
}

// This returns null for an action that no button was made for.
QToolButton* TMainF::ButtonOf(QAction* action) const {
  return findChild<QToolButton*>(QStringLiteral("btn_") + action->objectName());
}

void TMainF::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Closed is emitted only when the event is still accepted after the base handling.
  if (event->isAccepted()) emit Closed();
}

bool TMainF::event(QEvent* event) {
  // FActivationPending merges the activations that arrive before the queued call runs into a
  // single check.
  if (event->type() == QEvent::WindowActivate && !FActivationPending) {
    // Checked after the activation has been handled, so a message box is not opened inside it.
    FActivationPending = true;
    QTimer::singleShot(0, this, [this] {
      FActivationPending = false;
      FormActivate();
    });
  }
  return QWidget::event(event);
}

void TMainF::FormActivate() {
  TKvDb* db = TKvDb::SearchThreadConn(false);
  // Once the check has failed on activation it is not repeated on the next activations: the
  // notice and the settings window would otherwise come back every time the settings window
  // closes without a connection. Actions still check.
  // Nor is it started again while its own notice or settings window is open: closing the notice
  // activates this window before the settings window comes up.
  if (db == nullptr || gKVConfig == nullptr || FActivationCheckFailed || FActivationChecking) return;
  FActivationChecking = true;
  try {
    // The configured string is written into the connection before every check, so a changed
    // setting is the one tested.
    db->ConnString().SetSerializedConnString(gKVConfig->GetConnString());
    CheckDbConnected();
  } catch (const EAbort&) {
    // A failed check ends in the silent abort. It is caught here and stops the check on later
    // activations.
    FActivationCheckFailed = true;
  } catch (...) {
    // Any other exception clears the flag before it is rethrown, so a later activation can check
    // again.
    FActivationChecking = false;
    throw;
  }
  FActivationChecking = false;
}

void TMainF::CheckDbConnected() {
  if (TKvDb::GetThreadConn().Open()) {
    // A success clears the failure, so activation checks resume after a connection has been made
    // through an action.
    FActivationCheckFailed = false;
    return;
  }
  TMsgDlg::ShowI(
      "Продолжение работы невозможно т.к. отсутствует подключение к базе данных.\r"
      "Выполните настройку подключения к базе данных в следующем диалоге.");
  // The settings window opens on the database page. The abort follows it in every case, so the
  // calling action is cancelled even when the settings fixed the connection.
  TOptionsF::Execute(true, this);
  Abort();
}

void TMainF::RunExamFlow(QAction* action, int kind) {
  TLogHelper::LogUA(action);
  // Without a connection the action is aborted here, before any examination window opens. The
  // steps live on the stack, so their hider is released when Run returns or throws.
  CheckDbConnected();
  TWindowSteps steps(this);
  TExamFlow::Run(kind, steps);
}

// Kind 0 is the resting ECG and kind 1 the stress test, as TNewExamF reads them.
void TMainF::actNewEcgExamExecute() { RunExamFlow(actNewEcgExam, 0); }
void TMainF::actNewBicExamExecute() { RunExamFlow(actNewBicExam, 1); }

void TMainF::actShowCataogExecute() {
  TLogHelper::LogUA(actShowCataog);
  CheckDbConnected();
  // The main window is hidden while the catalog runs and comes back when Execute returns.
  const std::shared_ptr<TFormHider> hider = TFormHider::Create(this);
  TCatalogF::Execute();
}

void TMainF::actShowOptionsExecute() {
  TLogHelper::LogUA(actShowOptions);
  // Unlike the failed check, this opens the settings on their first page.
  TOptionsF::Execute(false, this);
}

void TMainF::actCloseExecute() {
  TLogHelper::LogUA(actClose);
  close();
}

}  // namespace kv
