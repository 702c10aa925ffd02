#pragma once
// The splash window "О программе": shown modally at start, closes itself after three seconds,
// on a click or on any key.
#include <QDialog>
#include <QTimer>

class QLabel;

namespace kv {

class TPresentF : public QDialog {
  Q_OBJECT
public:
  static void Execute();

  explicit TPresentF(QWidget* parent = nullptr);
  QString OwnerText() const;
  QString VersionText() const;

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* FOwner;
  QLabel* FVersion;
  QTimer FTimer;
};

}  // namespace kv
