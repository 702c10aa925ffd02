#pragma once
// Reports on the system's printers: the presenter the program installs at start (the preview
// window and printing), and the printing itself. Without an installed printer a print becomes a
// PDF file in the report folder.
#include "kv_report_output.h"

class QPrinter;
class QWidget;

namespace kv {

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

// Makes the program's reports use the preview window and the system's printers.
void InstallReportPresenter();

}  // namespace kv
