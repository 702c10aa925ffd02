#pragma once
// A dialog of pages walked through in order (TBaseWizard) and its pages (TBaseWizardPage): the step
// picture on the left, the page on the right, "< Назад", "Далее >", the finish button and
// "Закрыть" at the bottom, "Страница N из M" as the title. Ctrl+Right goes forward, Ctrl+Left back,
// Esc closes.
#include <QDialog>
#include <QFrame>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv {

class TBaseWizard;

// A push button of a wizard or of its pages, named for tests and assistive tools, never the default.
QPushButton* WizardButton(QWidget* parent, const QString& text, const char* name);

class TBaseWizardPage : public QFrame {
  Q_OBJECT
 public:
  TBaseWizardPage(TBaseWizard* wizard, const QString& header);

  virtual void ToParams() = 0;
  virtual void FromParams() = 0;
  virtual bool CanCantinue() const { return true; }
  virtual bool ShouldBeOmit() const { return false; }

  // Placed on the wizard, focus given, values taken in.
  void PageActivate();
  // Values handed back, taken off the wizard.
  void PageKillActivate();
  // The red warning at the bottom; shown exactly when the text is not empty.
  void FUpdateWarningLabel(const QString& text);

  const QString& Header() const { return FHeader; }
  QLabel* lblHeader;
  QLabel* lblWarning;

 protected:
  TBaseWizard* Wizard() const { return FWizard; }
  // Where the page puts its controls.
  QVBoxLayout* Body() const { return FBody; }
  void SetFirstControl(QWidget* w) { FFirstControl = w; }

 private:
  TBaseWizard* FWizard;
  QString FHeader;
  QWidget* FFirstControl = nullptr;
  QVBoxLayout* FBody;
  QFrame* FWarningPanel;
};

class TBaseWizard : public QDialog {
  Q_OBJECT
 public:
  explicit TBaseWizard(QWidget* parent = nullptr);
  ~TBaseWizard() override;

  void AddPage(TBaseWizardPage* page);
  void ActivateNewPage(TBaseWizardPage* page);
  void DeactivateCurrentPage();
  virtual void UpdateControlsEnabledState();
  void OnUpdateSteps();

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TBaseWizardPage* Page(int i) const { return FPages.at(static_cast<size_t>(i)); }
  TBaseWizardPage* CurrentPage() const { return FCurrent; }
  int CurrentIndex() const;
  // The page shown in the step picture's band at height y (-1: none).
  int PageAtPictureY(int y) const;

  QLabel* imgSteps;
  QLabel* lblSteps;
  QPushButton* btnPrev;
  QPushButton* btnNext;
  QPushButton* btnFinish;
  QPushButton* btnCancel;

  void Next();
  void Previous();
  virtual void Finish();
  virtual void Cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void DrawStepPicture();
  bool FShowSteps = true;

 private:
  std::vector<TBaseWizardPage*> FPages;  // children of the dialog: freed with it
  TBaseWizardPage* FCurrent = nullptr;
  QFrame* FPageHolder;
};

}  // namespace kv
