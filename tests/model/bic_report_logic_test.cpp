// The stress report's wizard logic apart from its windows: the conclusion form built from its
// metadata and its result text, the stage grid's editing rules, the finish reasons, the automatic
// values, the conclusion lines, and a stage's edited load stored and opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../db/db_testing.h"
#include "exam_building.h"
#include "kv_config.h"
#include "uBicReportLogic.h"
#include "uConclusionBuilder.h"
#include "uExamModel.h"

namespace kv {
namespace {

// ---- conclusion form ----

struct TFormCase {
  const char* Meta;
  TVocabulary Vocabulary;
  std::vector<std::string> Texts;  // typed into the fields in order (memo lines joined by CR LF)
  const char* Result;
};

TEST(ConclusionForm, MetadataGivesFieldsAndTheResultTextAndBack) {
  const TFormCase cases[] = {
      // A combo from the vocabulary with two items, then a memo (its item dropped).
      {"@ A [K | x | y]@@ B [COMMENT]", {{"K", "v"}}, {"v", "first\r\nsecond"}, "A - v\r\n\r\nB\r\nfirst\rsecond"},
      // A label alone adds nothing; an empty combo adds nothing.
      {"@ Only\r\n@ C [ p | q ]\r\n@ D [ r ]", {}, {"p", ""}, "C - p"},
      // Text before the first separator and after the last is ignored; values trimmed.
      {"junk @ E [Z] tail", {{"Z", " 12 "}}, {" 12 "}, "E - 12"},
      // A label ending another, and a memo line that reads like a row: each field finds its own line.
      {"@ Реакция АД [ a ]@ АД [ b ]@@ Комментарий: [ c ]",
       {},
       {"нормальная", "120/80", "АД - 200\r\nРеакция АД - нет"},
       "Реакция АД - нормальная\r\nАД - 120/80\r\n\r\nКомментарий:\r\nАД - 200\rРеакция АД - нет"},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.Meta);
    TConclusionForm form;
    form.SetMetaData(c.Meta, c.Vocabulary);
    size_t k = 0;
    for (auto& e : form.Entries())
      if (e.Field != TConclusionEntry::None && k < c.Texts.size()) e.Text = c.Texts[k++];
    EXPECT_EQ(form.GetResultText(), c.Result);
    // Read back into a fresh form: every field gets its value again.
    TConclusionForm back;
    back.SetMetaData(c.Meta, {});
    back.SetResultText(form.GetResultText());
    EXPECT_EQ(back.GetResultText(), c.Result);
  }
}

TEST(ConclusionForm, EntriesOfTheSpecimenAndOfTheDefaultMetadata) {
  TConclusionForm form;
  form.SetMetaData("@ A [K | x | y]@@ B [COMMENT]", {{"K", "v"}, {"COMMENT", " "}});
  ASSERT_EQ(form.Entries().size(), 2u);
  EXPECT_EQ(form.Entries()[0].Field, TConclusionEntry::Combo);
  EXPECT_EQ(form.Entries()[0].Text, "v");
  EXPECT_EQ(form.Entries()[0].Items, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(form.Entries()[1].Field, TConclusionEntry::Memo);
  EXPECT_TRUE(form.Entries()[1].Text.empty());

  form.SetMetaData(TKVConfig::GetDefaultBicConclusionMetadata(), {});
  int combos = 0, memos = 0;
  for (const auto& e : form.Entries()) (e.Field == TConclusionEntry::Combo ? combos : memos) += 1;
  EXPECT_EQ(combos, 11);
  EXPECT_EQ(memos, 1);
  EXPECT_EQ(form.Entries().back().Label, "Комментарий:");
}

TEST(ConclusionForm, MalformedMetadataDoesNotFail) {
  for (const char* meta : {"", "[", "]]||[", "| a | b @", "@", "@@", "[ x ] @ L", "@ L [", "@@ M [ a | b ] [ c ]", "\r\n@\r\n[ ]"}) {
    SCOPED_TRACE(meta);
    TConclusionForm form;
    ASSERT_NO_THROW(form.SetMetaData(meta, {{"a", "1"}}));
    ASSERT_NO_THROW(form.SetResultText("L - x\r\nM\r\ny"));
    ASSERT_NO_THROW((void)form.GetResultText());
  }
  TConclusionForm orphan;
  orphan.SetMetaData("[ x | y ] @ L @", {});
  ASSERT_EQ(orphan.Entries().size(), 1u);
  EXPECT_EQ(orphan.Entries()[0].Field, TConclusionEntry::None);
}

// ---- conclusion lines ----

TEST(ConclusionLines, EmptyValueRemovesNewNameAppendsExistingKeepsItsPlace) {
  std::vector<std::string> lines;
  SetConclusionValue(lines, kMainConclusionName, "main");
  SetConclusionValue(lines, kFinishReasonName, "reasons");
  SetConclusionValue(lines, kMainConclusionName, "other");
  EXPECT_EQ(lines, (std::vector<std::string>{"PAGE_MAIN_CONCLUSION=other", "PAGE_EXAMFINISH_REASON=reasons"}));
  EXPECT_EQ(GetConclusionValue(lines, kFinishReasonName), "reasons");
  SetConclusionValue(lines, kMainConclusionName, "");
  EXPECT_EQ(lines, (std::vector<std::string>{"PAGE_EXAMFINISH_REASON=reasons"}));
  EXPECT_EQ(GetConclusionValue(lines, kMainConclusionName), "");
}

// ---- stage grid ----

IPhoto Stage(int32_t power, int32_t a, int32_t b, int32_t rate) {
  IPhoto p = TPhoto::Create();
  p->InitPower(power);
  p->InitPressure(a, b);
  TFRD frd{};
  frd.ChSS = rate;
  p->InitFrd(frd);
  return p;
}

struct TEditCase {
  int Column;
  const char* Text;
  bool Changed;
  int32_t Power, A, B, Rate;
};

TEST(StageGrid, EditingRules) {
  const TEditCase cases[] = {
      {scLoad, "abc", false, 100, 120, 80, 90},   // letters keep the old load
      {scLoad, "100", false, 100, 120, 80, 90},   // the same value is no change
      {scLoad, "500", true, 400, 120, 80, 90},
      {scLoad, "-5", true, 0, 120, 80, 90},
      {scPressure, "140 90", true, 100, 140, 90, 90},
      {scPressure, "140-90", true, 100, 140, 90, 90},
      {scPressure, "300/20", true, 100, 250, 50, 90},
      {scPressure, "120/80", false, 100, 120, 80, 90},
      {scPressure, "0/0", true, 100, 0, 0, 90},     // 0 stays "not measured"
      {scPressure, "150", true, 100, 150, 80, 90},  // a missing diastolic keeps the old one
      {scRate, "20", true, 100, 120, 80, 30},
      {scRate, "0", true, 100, 120, 80, 0},
      {scRate, "x", false, 100, 120, 80, 90},
      {scDuration, "10:00", false, 100, 120, 80, 90},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " in column " + std::to_string(c.Column));
    TPhotoList photos;
    photos.Add(Stage(0, 120, 80, 70));
    photos.Add(Stage(100, 120, 80, 90));
    photos.SetModified(false);
    TAutoConclusionModel conclusion;
    conclusion.SetPhotoList(&photos);
    EXPECT_EQ(ApplyStageEdit(photos, conclusion, 1, c.Column, c.Text), c.Changed);
    EXPECT_EQ(photos.GetModified(), c.Changed);
    EXPECT_EQ(photos[1]->GetPower(), c.Power);
    EXPECT_EQ(photos[1]->GetPressureA(), c.A);
    EXPECT_EQ(photos[1]->GetPressureB(), c.B);
    EXPECT_EQ(photos[1]->GetFrdChSS(), c.Rate);
  }
}

TEST(StageGrid, AStageAtTheFirstStagesLoadShowsItsOwnLoad) {
  TPhotoList photos;
  photos.Add(Stage(25, 120, 80, 70));
  photos.Add(Stage(25, 0, 0, 75));
  const TStageRow row = StageRow(photos, 1);
  EXPECT_EQ(row.Number, "2  ");
  EXPECT_EQ(row.Load, "25");
  EXPECT_EQ(row.Pressure, "0/0");
  TAutoConclusionModel conclusion;
  conclusion.SetPhotoList(&photos);
  // Leaving the cell as shown keeps the load.
  EXPECT_FALSE(ApplyStageEdit(photos, conclusion, 1, scLoad, row.Load));
  EXPECT_EQ(photos[1]->GetPower(), 25);
}

// ---- finish reasons ----

TEST(FinishReasons, TickedFromTheStoredTextOrTheThreshold) {
  const std::vector<std::string> items = SplitReasonList(TKVConfig::GetDefaultBicFinishReasons());
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[5], "достижение субмаксимальной ЧСС;");
  // No conclusion yet: the threshold decides.
  std::vector<bool> c = ReasonsChecked(items, "", true, true);
  EXPECT_TRUE(c[5]);
  EXPECT_EQ(std::count(c.begin(), c.end(), true), 1);
  // A stored conclusion is shown exactly as stored, the threshold notwithstanding.
  const std::string stored = ReasonsText(items, {true, false, false, false, false, false, false, false, false, false});
  EXPECT_EQ(stored, "Причины прекращения пробы - усталость больного;");
  c = ReasonsChecked(items, stored, false, true);
  EXPECT_TRUE(c[0]);
  EXPECT_FALSE(c[5]);
  EXPECT_EQ(ReasonsText(items, std::vector<bool>(items.size(), false)), "");
  EXPECT_EQ(ReasonsChecked({"ОТКАЗ больного;"}, "Причины - отказ БОЛЬНОГО;", false, false), std::vector<bool>{true});
}

// ---- automatic values ----

TEST(Vocabulary, WorkIsPrintedInJoulesOfItsWattMinutes) {
  // 675 W*min = 40500 J = 4130 kg*m.
  EXPECT_EQ(FormatPerformedWork(675), "40500 Дж (4130 кг*м)");
  TAutoConclusionModel c;
  c.SetNoConclusionText(false);
  const TVocabulary quiet = PrepareVocabulary(c, true);
  EXPECT_EQ(quiet.at("PERF_WORK"), " ");
  EXPECT_EQ(quiet.at("TOLERANCE"), " ");
  EXPECT_EQ(quiet.at("COMMENT"), " ");
}

TEST(Wizard, StepPictureBandsWithoutDivisionByZero) {
  EXPECT_EQ(StepPageAtY(10, 400, 4), 0);
  EXPECT_EQ(StepPageAtY(399, 400, 4), 3);
  EXPECT_EQ(StepPageAtY(1, 3, 4), -1);  // under 4 px: no band, no division by zero
  EXPECT_EQ(StepPageAtY(1, 0, 4), -1);
  EXPECT_EQ(StepPageAtY(5, 100, 0), -1);
}

// ---- stored stage edits ----

class BicReportStoreTest : public testing::TDbTest {};

// A stage of several records: its edited load comes back with its snapshot (the record holding the
// snapshot's end stays part of the stage) and the snapshot's corrections. Every opening stores two
// loads in turn, the first opening's second one being the load as opened: every record of the stage
// follows each store, in memory (the load trend the report draws) and in the database.
TEST_F(BicReportStoreTest, EditedStageLoadComesBackWithTheStage) {
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 12 * 2500);
  const int32_t id = testing::AddExam(1);
  const TDateTime start = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
  testing::AddRecording(id, rec, start, [](int i) { return testing::TPieceOpts{i < 4 ? 0 : i < 8 ? 50 : 100}; });
  const auto stagePowers = [](const TExamModel& m) {
    std::vector<int32_t> powers;
    for (int r = 4; r < 8; ++r) powers.push_back(m.GetEcgData().GetItem(r).Power);
    return powers;
  };
  int32_t dbId = -1;
  for (const char* load : {"50", "75"}) {
    SCOPED_TRACE(load);
    const int32_t power = std::stoi(load);
    {
      TExamModel m;
      m.SetIsLive(false);
      m.Init(id);
      m.SureReportPhotosLoaded();
      ASSERT_EQ(m.GetReportPhotos().Count(), 3);
      TPhotoList& photos = m.GetReportPhotos();
      photos[1]->Calculate();
      dbId = photos[1]->GetDbId();
      ASSERT_TRUE(ApplyStageEdit(photos, m.GetAutoConclusion(), 1, scLoad, "60"));
      m.Save();
      ASSERT_TRUE(ApplyStageEdit(photos, m.GetAutoConclusion(), 1, scLoad, load));
      ApplyStageEdit(photos, m.GetAutoConclusion(), 1, scRate, "123");
      m.Save();
      EXPECT_EQ(stagePowers(m), std::vector<int32_t>(4, power));
      TPowerPointV trend;
      m.BuildPowerV(trend);
      ASSERT_EQ(trend.size(), 24u);
      EXPECT_EQ(trend[8].Power, power);
    }
    TExamModel m;
    m.SetIsLive(false);
    m.Init(id);
    m.SureReportPhotosLoaded();
    EXPECT_EQ(stagePowers(m), std::vector<int32_t>(4, power));
    const TPhotoList& photos = m.GetReportPhotos();
    ASSERT_EQ(photos.Count(), 3);
    EXPECT_EQ(photos[1]->GetPower(), power);
    EXPECT_EQ(photos[1]->GetDbId(), dbId);
    EXPECT_EQ(photos[1]->GetFrdChSS(), 123);
    EXPECT_EQ(photos[2]->GetPower(), 100);
  }
}

}  // namespace
}  // namespace kv
