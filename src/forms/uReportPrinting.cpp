/*
 * Connects the report presenter interface to the preview window and the system's printers.
 * PrintReport picks a printer and page layout and may ask through the print dialog. It then hands
 * off to PrintOnPrinter, which paints every page and turns an exception or a failed printer state
 * into an error. ShowEcgReport builds the ECG report and tells where a direct print went.
 */
#include "uReportPrinting.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <exception>

#include "fReportPreview.h"
#include "fSimpleCaption.h"
#include "kv_config.h"
#include "kv_log.h"
#include "kv_msgdlg.h"
#include "uEcgReportDM.h"

namespace kv {

void TQtReportPresenter::Preview(const TPreparedReport& report, const TReportShowOptions& options,
                                 const std::function<void(const TReportPrintResult&)>& printed) {
  TReportPreviewF::Execute(report, options, printed);
}

TReportPrintResult TQtReportPresenter::Print(const TPreparedReport& report, const TReportShowOptions& options) {
  return PrintReport(report, options);
}

TReportPrintResult PrintReport(const TPreparedReport& report, const TReportShowOptions& options, QWidget* parent) {
  const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
  // With no printer installed, the report goes to a PDF in the report folder, with no dialog.
  if (printers.isEmpty()) return PrintToPdfFolder(report, options.DocumentName);

  QPrinter printer(QPrinter::HighResolution);
  QPrinterInfo target = QPrinterInfo::defaultPrinter();
  // With no default printer, the first listed printer is used.
  if (target.isNull()) target = printers.first();
  printer.setPrinterName(target.printerName());
  printer.setDocName(options.DocumentName.isEmpty() ? QStringLiteral("Kalvo") : options.DocumentName);
  printer.setFullPage(true);
  // The page size comes from the report in millimetres, with zero margins, so pages print at true
  // size.
  printer.setPageLayout(QPageLayout(QPageSize(report.PageSizeMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  if (options.PrintDialog) {
    QPrintDialog dialog(&printer, parent != nullptr ? parent : DialogOwner());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // A cancelled dialog returns a default-constructed result, with no error text set.
    if (dialog.exec() != QDialog::Accepted) return {};
  }
  return PrintOnPrinter(report, printer);
}

TReportPrintResult PrintOnPrinter(const TPreparedReport& report, QPrinter& printer) {
  TReportPrintResult result;
  printer.setFullPage(true);
  try {
    report.PaintAll(printer);
  } catch (const std::exception& e) {
    result.Error = QString::fromStdString(e.what());
  }
  // The printer state is checked only when painting threw nothing, so an exception's text comes
  // first.
  if (result.Error.isEmpty() &&
      (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted))
    result.Error = QStringLiteral("Принтер [%1] не принял отчет").arg(printer.printerName());
  if (!result.Error.isEmpty()) {
    LogE("Отчет не напечатан: " + result.Error.toStdString());
    return result;
  }
  result.Printed = true;
  LogI("Отчет [" + printer.docName().toStdString() + "] отправлен на принтер [" + printer.printerName().toStdString() +
       "]");
  return result;
}

void ShowEcgReport(const TEcgReportArgs& args) {
  TEcgReportDM report;
  // The system print dialog is offered only before a preview, never for an immediate print, and
  // only when the config exists and enables it.
  report.PrintDialog = !args.PrintNow && gKVConfig != nullptr && gKVConfig->EnableSysPrintDlg;
  report.Build(args);
  report.ShowReport(args.PrintNow);
  if (!args.PrintNow || !report.Printed) return;
  const QString& pdf = report.LastPrint().PdfPath;
  if (pdf.isEmpty())
    TSimpleCaptionF::Notify("Отчет добавлен в очередь печати..", 2000);
  else  // where the file went must be read: it stays until acknowledged
    TMsgDlg::ShowI("Принтер не установлен. Отчет сохранен в файл:\n" + pdf.toStdString());
}

void InstallReportPresenter() {
  // The presenter is static, so the registered pointer stays valid for the rest of the program.
  static TQtReportPresenter presenter;
  SetReportPresenter(&presenter);
}

}  // namespace kv
