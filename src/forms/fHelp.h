#pragma once
// "Справка": what the main menu's buttons do, where the program keeps its files and how the
// devices are connected.
#include <QDialog>
#include <QString>

class QTextBrowser;
class QPushButton;

namespace kv {

class THelpF : public QDialog {
  Q_OBJECT
 public:
  explicit THelpF(QWidget* parent = nullptr);
  static void Execute(QWidget* parent);
  // The help text (HTML) with this installation's folders and files.
  static QString HelpHtml();

  QTextBrowser* tbText;
  QPushButton* btnClose;
};

}  // namespace kv
