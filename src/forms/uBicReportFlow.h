#pragma once
// The stress report of a stored examination as the viewer asks for it: the wizard, then the report,
// again until the report is printed or the wizard is closed. The model is saved after every pass
// (nothing typed is lost); a lock asked for in the wizard is stored only once the printed report is
// stored in the database (a report the database refused brings the wizard back, unlocked).
class QWidget;

namespace kv {

class TExamModel;

// True when a report was printed and stored.
bool RunBicReportFlow(TExamModel& model, QWidget* parent);

}  // namespace kv
