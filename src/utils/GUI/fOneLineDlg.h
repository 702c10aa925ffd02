#pragma once
// A small modal window asking for one line of text: a prompt, the edit, an optional description,
// "Применить" and "Отменить".
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TOneLineDlg : public QDialog {
  Q_OBJECT
public:
  TOneLineDlg(const std::string& caption, const std::string& prompt, const std::string& text,
              const std::string& description, QWidget* parent = nullptr);
  // True on "Применить" with a text that is not blank; text is then the trimmed input.
  static bool Execute(const std::string& caption, const std::string& prompt, std::string& text,
                      const std::string& description = {});
  std::string Text() const;

  QLabel* lblPrompt;
  QLineEdit* edText;
  QLabel* lblDescription;
  QPushButton* btnOk;
  QPushButton* btnCancel;

private:
  void OkClick();
};

}  // namespace kv
