#pragma once
// Modal message boxes of every window: information, warning, error and a yes/no question.
#include <string>

class QWidget;

namespace kv {

class TMsgDlg {
public:
  // Button flags of the box (QMessageBox::StandardButtons); 0 means a single OK.
  // The result is the pressed button's code (QMessageBox::StandardButton).
  static int ShowI(const std::string& text, int buttons = 0);
  static int ShowW(const std::string& text, int buttons = 0);
  static int ShowE(const std::string& text, int buttons = 0);
  // True only when "Yes" is pressed.
  static bool ShowYesNo(const std::string& text);

  static constexpr const char* kInfoCaption = "Информация";
  static constexpr const char* kWarningCaption = "Замечание";
  static constexpr const char* kErrorCaption = "Ошибка";
  static constexpr const char* kConfirmCaption = "Подтверждение";
};

// The window that owns modal boxes: the active window, else the application's main window.
QWidget* DialogOwner();

}  // namespace kv
