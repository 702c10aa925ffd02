#pragma once
// Reports on the system's printers: the presenter the program installs at start (the preview
// window and printing), and the printing itself. Without an installed printer a print becomes a
// PDF file in the report folder.
#include "kv_report_output.h"

class QPrinter;
class QWidget;

namespace kv {

struct TEcgReportArgs;

class TQtReportPresenter : public IReportPresenter {
 public:
  void Preview(const TPreparedReport& report, const TReportShowOptions& options,
               const std::function<void(const TReportPrintResult&)>& printed) override;
  TReportPrintResult Print(const TPreparedReport& report, const TReportShowOptions& options) override;
};

// Prints one copy on the default printer (or the one chosen in the print dialog when the options ask
// for it, `parent` owning the dialog); with no printer installed, writes it into the report folder.
TReportPrintResult PrintReport(const TPreparedReport& report, const TReportShowOptions& options,
                               QWidget* parent = nullptr);
// Every page on this printer at true size, no margins. Printed only when the printer took the whole
// job without an error.
TReportPrintResult PrintOnPrinter(const TPreparedReport& report, QPrinter& printer);

// Builds the one-page ECG report and previews it, or prints it at once when args.PrintNow (the print
// dialog only before a preview's printing, when the settings ask for it). A page printed at once is
// told in a notice: the print queue took it, or without a printer the PDF file it went into.
// Errors of building and printing are raised.
void ShowEcgReport(const TEcgReportArgs& args);

// Makes the program's reports use the preview window and the system's printers.
void InstallReportPresenter();

}  // namespace kv
