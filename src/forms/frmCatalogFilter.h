#pragma once
// The catalog's filter panel: period, sex, free text, kind of examination and lead scheme, each
// used while its box is ticked. Every change rebuilds the filter and restarts a one-second timer;
// when it fires the catalog refreshes, so typing refreshes the list once, a second after the last
// key. The choices and the text are kept in the configuration.
#include <QTimer>
#include <QWidget>

#include "dmPacients.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace kv {

class TCatalogFilterFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 1000;

  explicit TCatalogFilterFrame(QWidget* parent = nullptr);
  ~TCatalogFilterFrame() override;

  const TCatalogFilter& Filter() const { return FFilter; }
  // Reads the controls into the filter and enables the controls of the ticked criteria.
  void RebuildFilter();
  bool RefreshPending() const { return FTimer.isActive(); }

  QCheckBox* chkPeriod;
  QDateEdit* dtFrom;
  QDateEdit* dtTo;
  QCheckBox* chkSex;
  QRadioButton* rbMale;
  QRadioButton* rbFemale;
  QCheckBox* chkText;
  QLineEdit* edText;
  QCheckBox* chkExamType;
  QRadioButton* rbEcg;
  QRadioButton* rbBic;
  QCheckBox* chkLeads;
  QRadioButton* rb12;
  QRadioButton* rbNehb;

 signals:
  // The delay after the last change has passed: the list is to be refreshed.
  void RefreshRequested();

 private:
  void Changed();

  TCatalogFilter FFilter;
  QTimer FTimer;
};

}  // namespace kv
