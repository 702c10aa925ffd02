#include "kv_startup.h"

#include <QPainter>
#include <QPointer>
#include <cstdio>
#include <memory>

#include "fMain.h"
#include "fmDeviceStateInfo.h"
#include "fPresent.h"
#include "kv_application.h"
#include "kv_globals.h"
#include "kv_glyphs.h"
#include "kv_log.h"
#include "kv_version_info.h"
#include "uReportPrinting.h"
#include "uWindowLinks.h"

namespace kv {
namespace {

// The small application icon: an R wave on millimetre paper.
QIcon MainIconSmall() {
  QPixmap pm = EcgPaperPixmap(32, 8, 1);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 0, 0), 2.5));
  const QPointF pts[] = {{0, 20}, {10, 20}, {13, 23}, {16, 4}, {19, 27}, {22, 20}, {32, 20}};
  p.drawPolyline(pts, 7);
  return QIcon(pm);
}

void RunMessageLoop(TKvApplication& app) {
  std::string text;
  LogI("----------------");
  GetFileBuild(text);
  LogI("Kalvo  - начало работы, версия [" + text + "]");
  GetOSInfo(text);
  LogI("OS info [" + text + "]");

  TPresentF::Execute();
  if (app.TerminationRequested()) return;

  TMainF mainForm;
  QObject::connect(&mainForm, &TMainF::Closed, &app, [&app] { app.exit(0); });
  QPointer<TMainF> guard(&mainForm);
  app.SetTerminationRequest([guard, &app] {
    // Modal windows end first, then the main window closes as if its close button was pressed.
    for (QWidget* w = QApplication::activeModalWidget(); w; w = QApplication::activeModalWidget()) {
      w->close();
      if (QApplication::activeModalWidget() == w) break;
    }
    if (guard) guard->close();
    else app.exit(0);
  });
  mainForm.show();
  mainForm.raise();
  mainForm.activateWindow();
  app.exec();
  app.SetTerminationRequest(nullptr);
}

}  // namespace

int RunKalvo(int argc, char** argv) {
  TKvApplication::BlockTerminationSignals();  // before any thread exists
  TKvApplication app(argc, argv);
  app.setWindowIcon(MainIconSmall());
  app.setQuitOnLastWindowClosed(false);

  try {
    CreateGlobalObjects();
    InstallDeviceStateDialog();  // device tests wait in the program's own window
    InstallReportPresenter();    // reports are previewed and printed in the program's windows
    InstallWindowLinks();        // catalog -> viewer -> report wizard -> recognition review
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Kalvo: %s\n", e.what());
    return 1;
  }

  int code = 0;
  try {
    RunMessageLoop(app);
  } catch (const std::exception& e) {
    LogException("", e);
    std::fprintf(stderr, "Kalvo: %s\n", e.what());
    code = 1;
  } catch (...) {
    LogE("Unknown exception left the message loop");
    code = 1;
  }
  LogI("Kalvo - завершение работы");
  try {
    DestroyGlobalObjects();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Kalvo: %s\n", e.what());
    code = 1;
  }
  return code;
}

}  // namespace kv
