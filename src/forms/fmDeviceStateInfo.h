#pragma once
// The waiting dialog of a device test: the window of TDeviceStateInfo (the last error, the
// countdown line and "Отмена", a one-second timer). InstallDeviceStateDialog makes every
// TDeviceStateInfo::Execute of the program use it.
#include <QDialog>

#include "uDeviceStateInfo.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kv {

class TDeviceStateInfoF : public QDialog, public IDeviceStateView {
  Q_OBJECT
 public:
  explicit TDeviceStateInfoF(TDeviceStateInfo& logic, QWidget* parent = nullptr);

  void SetCaption(const std::string& caption) override;
  void SetErrorText(const std::string& text) override;
  void SetAttemptsText(const std::string& text) override;
  void ProcessMessages() override;
  void SetTimerEnabled(bool enabled) override;
  bool ShowModal() override;
  void Close(bool ok) override;

  QPlainTextEdit* meError;
  QLabel* lbAttempts;
  QPushButton* btnCancel;
  QTimer* tmTick;

 protected:
  void reject() override;

 private:
  TDeviceStateInfo& FLogic;
  bool FCancelling = false;
};

void InstallDeviceStateDialog();

}  // namespace kv
