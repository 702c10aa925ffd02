#pragma once
// The database connection frame: local or remote, server, protocol, user, masked password, the
// database file with its browse button, and "Создать новую".
#include <QWidget>
#include <functional>
#include <string>

#include "dbConnString.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QPushButton;

namespace kv {

class TFBConnectionFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TFBConnectionFrame(QWidget* parent = nullptr);

  // Fills the fields from a serialised connection string ("DB_NAME").
  void SetSerializedConnString(const std::string& text);
  // The frame's connection string, with the fields copied in.
  TFbConnString& ConnString();

  // Asks the name of a new database on a remote server; false when cancelled. The default asks
  // with the shared one-line dialog ("Создание новой БД", "Введите имя новой БД").
  std::function<bool(std::string& name)> AskRemoteName;

  QRadioButton* rbLocal;
  QRadioButton* rbRemote;
  QLineEdit* edServer;
  QComboBox* cbProtocol;
  QGroupBox* gbAuth;
  QLineEdit* edUser;
  QLineEdit* edPassword;
  QLineEdit* edFile;
  QToolButton* btnBrowse;
  QPushButton* btnCreateNew;

 signals:
  // A field was edited by the user.
  void Changed();

 private:
  void FieldsToConnString();
  void UpdateEnabling();
  void BrowseClick();
  void CreateNewClick();
  bool FLoading = false;
  // The stored string names this computer's server ("localhost:file"), which opens the file
  // directly: shown as a local file, and kept as written until the user changes it.
  bool FLocalhostShownLocal = false;
  TFbConnString FConn;
};

}  // namespace kv
