#pragma once
// Where prepared reports go. The windows install a presenter that previews (a modal window with
// print and save buttons) and prints through the system's printers; without one (the command-line
// tool, headless tests) a report cannot be previewed and "printing" writes a PDF into the report
// folder (REPORT_PDF_FOLDER).
#include <QString>
#include <functional>

#include "kv_prepared_report.h"

namespace kv {

struct TReportShowOptions {
  QString Title;          // the window's title
  QString DocumentName;   // the print job's name and the base of a PDF file name
  bool PrintDialog = false;  // ask for the printer and copies before printing
  bool TwoPages = true;      // the preview starts with two facing pages, else the page width
};

// What a print came to: accepted by a printer, written as a PDF (its path), or not printed (the
// user cancelled the dialog, or the printer or the file refused it: Error says why).
struct TReportPrintResult {
  bool Printed = false;
  QString PdfPath;  // set when the report went to a PDF file instead of a printer
  QString Error;
};

class IReportPresenter {
 public:
  virtual ~IReportPresenter() = default;
  // Shows the report until the user closes the preview. printed() is called after every print
  // the printer accepted or PDF written by the print button (saving a PDF copy is not printing).
  virtual void Preview(const TPreparedReport& report, const TReportShowOptions& options,
                       const std::function<void(const TReportPrintResult&)>& printed) = 0;
  // Prints without a preview (one copy; the dialog only when options ask for it).
  virtual TReportPrintResult Print(const TPreparedReport& report, const TReportShowOptions& options) = 0;
};

// The presenter in use (the windows set theirs at start; null: none).
IReportPresenter* GetReportPresenter();
void SetReportPresenter(IReportPresenter* presenter);

// The folder printed reports go to as PDF when no printer is installed: the REPORT_PDF_FOLDER
// setting, or "Kalvo" in the user's documents when it is empty. Created when missing.
QString ReportPdfFolder();
// Writes the report as a new PDF file in ReportPdfFolder() named after documentName and the current
// time (never overwriting one); the result names the file, or says why it could not be written.
TReportPrintResult PrintToPdfFolder(const TPreparedReport& report, const QString& documentName);

}  // namespace kv
