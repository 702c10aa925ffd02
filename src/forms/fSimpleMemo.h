#pragma once
// The text editor of configured lists and texts (TSimpleMemo, window "Редактор"): "Сохранить" hands
// the edited text back, "Отменить" discards it, "Уст. по умолчанию" puts the default text in.
#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace kv {

class TSimpleMemo : public QDialog {
  Q_OBJECT
 public:
  TSimpleMemo(const QString& caption, const std::string& defaultText, const std::string& text, QWidget* parent = nullptr);

  // True when saved; text gets the edited text (lines joined by CR LF).
  static bool Execute(const QString& caption, const std::string& defaultText, std::string& text, QWidget* parent = nullptr);
  std::string Text() const;

  QPlainTextEdit* mmText;
  QPushButton* btnSave;
  QPushButton* btnCancel;
  QPushButton* btnDefault;

 private:
  std::string FDefault;
};

}  // namespace kv
