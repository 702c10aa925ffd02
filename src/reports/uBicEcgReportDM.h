#pragma once
// The stress-test report ("CBEReport.frf"): the patient, the conclusion, the trends of heart rate,
// pressure and power, the table of ST shifts per stage and the averaged complexes of every stage
// that is printed. The pictures and the examination's text are also written into the report
// folder while the report is built.
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uBaseReportDM.h"
#include "uBicReportLogic.h"
#include "uComplexLayout.h"
#include "uPhoto.h"

namespace kv {

class TExamModel;
class TReportScratch;

class TBicEcgReportDM : public TBaseReportDM {
 public:
  static constexpr double kPxPerMm = 7;
  static constexpr int kTableColumnsPerBlock = 10;  // stage columns side by side in the ST table

  TBicEcgReportDM();
  ~TBicEcgReportDM() override;
  const char* ClassName() const override { return "TBicEcgReportDM"; }

  // Builds the report of the model's examination and previews it (printNow false) or prints it;
  // true when it was printed.
  static bool Execute(TExamModel& model, bool printNow);
  // Loads the template, the variables and the pictures and lays the pages out, without showing.
  // scratchFolder: where the pictures go (empty: the default report folder).
  void Build(TExamModel& model, const QString& scratchFolder = {});

  // What was laid out, for checks: the ST table's column headers by snapshot index, the snapshot
  // indexes of each row of complexes, whether the trends were drawn.
  struct TTableColumn {
    int Photo = 0;
    QString Header;
  };
  const std::vector<std::vector<TTableColumn>>& TableBlocks() const { return FTableBlocks; }
  // The ST table's geometry (mm): the lead names' column, a stage column, a row.
  static constexpr double kTableNameW = 20, kTableColumnW = 16.5, kTableRowMm = 4.2;
  // A heading of a block of the ST table as drawn: its text and where (mm in the picture), over
  // how many stage columns.
  struct TTableHeaderCell {
    QString Text;
    QRectF Rect;
    int Columns = 1;
  };
  std::vector<TTableHeaderCell> TableHeaderCells(size_t block) const;
  static QFont TableFont(bool bold);
  const std::vector<std::vector<int>>& ComplexRows() const { return FComplexRows; }
  bool TrendsDrawn() const { return FTrendsDrawn; }
  // The layout of every picture of complexes; a row's k-th column starts at 1 + k x ColumnW.
  const TComplexLayout& ComplexLayout() const { return FComplexLayout; }
  // The four header lines of a stage's complexes: the load, the times, the rate, the pressure.
  std::vector<std::string> ComplexHeader(int index) const;
  // A gain in mm/mV as the scale writes it: whole numbers without decimals.
  static std::string GainText(double gain);
  // The scratch folder's pictures written (file names).
  const std::vector<QString>& SavedPictures() const { return FSaved; }

  void PrepareRepDataList() override;

  // The conclusion printed instead of the examination's own (scripted reports, checks).
  std::optional<std::string> ResolutionOverride;

 private:
  void PrepareReport();
  // The conclusion's band as high as its text needs.
  void FitResolutionBand();
  void DrawExamInfoTrends();
  void PrepareIschemiaTable();
  void DrawIschemiaBlock(size_t block);
  // The cells, texts and gain of the complexes from every printed stage (the same on every row).
  void PrepareComplexLayout();
  // Snapshots from `first` that fit a page width; returns how many were consumed.
  int DrawMEcg();
  void SaveExamInfo();
  void SavePicture(const QString& name, const QSizeF& sizeMm,
                   const std::function<void(QPainter&, const QRectF&)>& paint);

  TExamModel* FModel = nullptr;
  TBicReportOptions FOptions;
  std::unique_ptr<TReportScratch> FScratch;
  int FPhotosDone = 0;
  int FTableBlock = 0;
  TDateTime FRecoveryStart = 0;
  std::vector<std::vector<TTableColumn>> FTableBlocks;
  double FTableShading = 0;  // the ST shift at point I shaded fully
  std::vector<std::vector<int>> FComplexRows;
  TComplexLayout FComplexLayout;
  bool FTrendsDrawn = false;
  std::vector<QString> FSaved;
};

}  // namespace kv
