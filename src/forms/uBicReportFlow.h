#pragma once
// The stress report of a stored examination as the viewer asks for it: the wizard, then the report,
// again until the report is printed or the wizard is closed. The model is saved after every pass
// (nothing typed is lost); a lock asked for in the wizard is stored with a printed report only.
class QWidget;

namespace kv {

class TExamModel;

// True when a report was printed.
bool RunBicReportFlow(TExamModel& model, QWidget* parent);

}  // namespace kv
