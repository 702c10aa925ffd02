// The small shared windows, driven through a real (offscreen) Qt event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <thread>

#include "../kv_log_testing.h"
#include "fSimpleCaption.h"
#include "kv_classes.h"
#include "kv_exceptions.h"
#include "kv_guiclasses.h"
#include "kv_msgdlg.h"
#include "kv_progress.h"

namespace {

void SpinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SimpleCaption, FadesInRefusesEarlyCloseAndClosesItselfAfterItsTime) {
  QElapsedTimer shown;
  shown.start();
  QPointer<kv::TSimpleCaptionF> f = kv::TSimpleCaptionF::Execute("Данные сохранены", 2, 1500);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Замечание"));
  EXPECT_EQ(f->Opacity(), 100);

  f->close();  // refused: its time has not come
  SpinFor(900);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Opacity(), 255) << "fully opaque after four ticks";

  while (f && shown.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(f) << "the notice closes and deletes itself";
  EXPECT_GE(shown.elapsed(), 1500);
}

TEST(SimpleCaption, EachRequestMakesItsOwnWindowWithTheKindsCaption) {
  const char* captions[] = {"Kalvo", "Информация", "Замечание", "Ошибка!"};
  for (int kind = 0; kind < 4; ++kind) {
    QPointer<kv::TSimpleCaptionF> a = kv::TSimpleCaptionF::Execute("a", kind, 0);
    QPointer<kv::TSimpleCaptionF> b = kv::TSimpleCaptionF::Execute("b", kind, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->windowTitle(), QString::fromUtf8(captions[kind]));
    EXPECT_LE(b->geometry().bottom(), a->geometry().top()) << "a second notice does not hide the first";
    SpinFor(450);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
  }
}

// A notice never covers the ECG: a frameless banner along the bottom edge of the active window that
// takes neither the focus nor the activation, or the window's own notice line when it has one.
TEST(SimpleCaption, IsABannerAtTheBottomOrTheWindowsNoticeLine) {
  QWidget window;
  window.setGeometry(100, 100, 1000, 700);
  window.show();
  window.activateWindow();
  SpinFor(50);
  ASSERT_EQ(QApplication::activeWindow(), &window);

  QPointer<kv::TSimpleCaptionF> f = kv::TSimpleCaptionF::Notify("Маркер добавлен!", 1000);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(f->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(QApplication::activeWindow(), &window) << "the notice took the activation";
  const QRect area = window.frameGeometry();
  EXPECT_TRUE(area.contains(f->geometry())) << "inside its window";
  EXPECT_GT(f->geometry().top(), area.top() + area.height() * 3 / 4) << "along the bottom edge, not over the middle";
  f->Finish();
  SpinFor(20);
  EXPECT_FALSE(f);

  // A long text (a file's path) is not cut: the banner grows to it.
  QPointer<kv::TSimpleCaptionF> longOne = kv::TSimpleCaptionF::Execute(std::string(120, 'x'), 0, 1000);
  EXPECT_GE(longOne->width(), longOne->findChild<QLabel*>()->sizeHint().width());
  longOne->Finish();

  auto* layout = new QVBoxLayout(&window);
  auto* line = new QStatusBar(&window);
  line->setObjectName(QStringLiteral("sbNotices"));
  layout->addStretch();
  layout->addWidget(line);
  SpinFor(20);
  EXPECT_EQ(kv::TSimpleCaptionF::Notify("Маркер добавлен!", 1000, &window), nullptr);
  EXPECT_EQ(line->currentMessage(), QStringLiteral("Маркер добавлен!"));
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<kv::TSimpleCaptionF*>(w) != nullptr && w->isVisible()) << "a banner besides the line";
}

// A progress notice stays exactly as long as its work: past any timer, gone when it is finished.
TEST(SimpleCaption, ProgressNoticeStaysUntilFinished) {
  QPointer<kv::TSimpleCaptionF> f = kv::TSimpleCaptionF::Execute("Выполняется подготовка данных", 0, -1);
  f->close();
  SpinFor(700);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  f->Finish();
  SpinFor(20);
  EXPECT_FALSE(f);
}

// A window that deletes itself when it closes (a notice, the start-up picture) would take a message
// box it owned with it: it never owns one.
TEST(DialogOwner, IsTheActiveWindowUnlessItDeletesItselfOnClose) {
  for (const bool selfDeleting : {false, true}) {
    SCOPED_TRACE(selfDeleting);
    QPointer<QWidget> w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose, selfDeleting);
    w->show();
    w->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != w; ++i) SpinFor(10);
    ASSERT_EQ(QApplication::activeWindow(), w.data());
    EXPECT_EQ(kv::DialogOwner(), selfDeleting ? nullptr : w.data());
    w->close();
    delete w.data();
  }
}

TEST(FormHider, HidesWhileHeldAndShowsAgainEvenAfterAnException) {
  QWidget window;
  window.show();
  try {
    auto hider = kv::TFormHider::Create(&window);
    auto second = hider;  // shared: the window comes back with the last reference
    EXPECT_FALSE(window.isVisible());
    hider.reset();
    EXPECT_FALSE(window.isVisible());
    throw kv::EKvException("examination window failed");
  } catch (const kv::EKvException&) {
  }
  EXPECT_TRUE(window.isVisible());

  window.hide();
  { auto hider = kv::TFormHider::Create(&window); }
  EXPECT_FALSE(window.isVisible()) << "a hidden window stays hidden";
}

// The application's hourglass: shown for work on the windows' thread, never from another thread
// (a database read of a worker), which must leave the cursor of the windows alone.
TEST(WaitCursor, TheApplicationsHookShowsItOnTheWindowsThreadOnly) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  std::shared_ptr<void> aside = std::make_shared<int>(0);
  std::thread worker([&] { aside = kv::TWaitCursorHook::Show(); });
  worker.join();
  EXPECT_EQ(aside, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    const std::shared_ptr<void> here = kv::TWaitCursorHook::Show();
    ASSERT_NE(here, nullptr);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProgressWrap, NestsShowsAndRaisesSilentAbortOnCancel) {
  kv::TProgressWrap progress;
  progress.Show();
  progress.Show();
  progress.Hide();
  EXPECT_TRUE(progress.IsShown());
  progress.Hide();
  EXPECT_FALSE(progress.IsShown());

  progress.UpdateProgress("Копирование", 40);
  EXPECT_TRUE(progress.IsShown());
  EXPECT_EQ(progress.Window()->Value(), 40);
  EXPECT_EQ(progress.Window()->Note(), QStringLiteral("Копирование"));
  progress.Window()->reject();  // the user cancels
  EXPECT_THROW(progress.UpdateProgress("Копирование", 50), kv::EAbort);

  auto* owner = new QWidget;
  {
    kv::TProgressWrap owned(owner);
    owned.Show();
    delete owner;  // the owner window goes first and takes the progress window with it
    owned.Hide();
    EXPECT_FALSE(owned.IsShown());
  }  // no second delete of the progress window
}

}  // namespace

namespace {

TEST(SaveRestoreForm, WindowComesBackWhereItWasInItsOwnSection) {
  kv::testing::TLogFolder folder;  // the program (and so its INI) lives in a fresh folder
  QWidget saved;
  saved.setGeometry(40, 50, 320, 240);
  kv::SaveRestoreForm(&saved, "RTRhythmsF", false);

  QWidget restored;
  restored.setGeometry(0, 0, 100, 100);
  kv::SaveRestoreForm(&restored, "RTRhythmsF", true);
  EXPECT_EQ(restored.geometry(), QRect(40, 50, 320, 240));

  QWidget other;
  other.setGeometry(7, 8, 90, 80);
  kv::SaveRestoreForm(&other, "ChSSInfoForm", true);
  EXPECT_EQ(other.geometry(), QRect(7, 8, 90, 80)) << "an unknown section keeps the current bounds";
}

}  // namespace
