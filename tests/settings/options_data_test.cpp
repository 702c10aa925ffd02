// The settings window's values: the amplitude correction list, the report header, the ST
// thresholds, the default buttons and the copy into the configuration.
#include <gtest/gtest.h>

#include "../utils/kv_tempdir_testing.h"
#include "kv_exceptions.h"
#include "kv_inifile.h"
#include "uOptionsData.h"

namespace kv {
namespace {

class OptionsDataTest : public ::testing::Test {
 protected:
  void SetUp() override { FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini")); }
  std::string Key(const std::string& key) { return TIniFile(FDir.File("kalvo.ini")).ReadString("OPTIONS", key, "<none>"); }
  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

// The grid runs from -10.00 % to 10.00 % in steps of 0.01 %, with entry = 1000 + scale × 10000;
// for example, 0.0123 gives 1000 + 123 = 1123. A scale off the grid, such as 0.012345, or outside
// ±10 %, such as 0.5, gives -1. The inverse is checked only for entries on the grid.
TEST(AmplScale, TwoThousandAndOneEntriesOnTheHundredthPercentGrid) {
  const auto& e = AmplScaleEntries();
  ASSERT_EQ(e.size(), 2001u);
  EXPECT_EQ(e.front(), "-10.00 %");
  EXPECT_EQ(e[1000], "0.00 %");
  EXPECT_EQ(e.back(), "10.00 %");
  const struct {
    double scale;
    int entry;
  } cases[] = {{0.0, 1000}, {0.0123, 1123}, {-0.1, 0}, {0.1, 2000}, {0.012345, -1}, {0.5, -1}, {-0.25, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(AmplScaleEntry(c.scale), c.entry);
    if (c.entry >= 0) {
      EXPECT_DOUBLE_EQ(AmplScaleOfEntry(c.entry), c.scale);
    }
  }
}

// Lines ending in CR LF come back joined by LF alone, and an empty text stays empty.
TEST(ReportHeader, KeepsTheFirstTwoLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"one", "one"},
      {"one\ntwo", "one\ntwo"},
      {"one\ntwo\nthree", "one\ntwo"},
      {"one\r\ntwo\r\nthree\r\nfour", "one\ntwo"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(KeepTwoLines(in), out) << in;
}

// A comma is accepted as the decimal point and surrounding spaces are ignored. Text that
// DecimalText writes parses back to the same value, while nan, inf and hexadecimal are rejected
// with EConvertError.
TEST(StThreshold, DecimalTextsAndTheirErrors) {
  EXPECT_DOUBLE_EQ(ParseDecimal("0.15"), 0.15);
  EXPECT_DOUBLE_EQ(ParseDecimal(" 0,2 "), 0.2);
  EXPECT_DOUBLE_EQ(ParseDecimal(DecimalText(0.1)), 0.1);
  for (const char* bad : {"", "abc", "0.1x", "1..2", "nan", "inf", "0x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseDecimal(bad), EConvertError);
  }
}

TEST_F(OptionsDataTest, AmplitudeCorrectionOffTheGridIsKeptByAPlainCopy) {
  FConfig->DeviceAmplScale = 0.012345;
  TOptionsData d;
  d.LoadAll(*FConfig);
  EXPECT_EQ(d.AmplEntry, -1);
  // With AmplEntry at -1, the copy keeps the configured scale as it is instead of snapping it to
  // the grid.
  d.CopyToConfig(*FConfig);
  EXPECT_DOUBLE_EQ(FConfig->DeviceAmplScale, 0.012345);
  // Entry 1250 becomes (1250 − 1000) / 10000 = 0.025.
  d.AmplEntry = 1000 + 250;  // the user picks 2.50 %
  d.CopyToConfig(*FConfig);
  EXPECT_DOUBLE_EQ(FConfig->DeviceAmplScale, 0.025);
}

TEST_F(OptionsDataTest, ABadThresholdChangesNothing) {
  TOptionsData d;
  d.LoadAll(*FConfig);
  d.FilterLFStep = 15;
  d.AlarmStDown = "0,1.";
  // The bad threshold throws before anything is written. FilterValLF keeps 0.8 even though the LF
  // step was already changed, and once the threshold is valid, step 15 is stored as 1.5.
  EXPECT_THROW(d.CopyToConfig(*FConfig), EConvertError);
  EXPECT_DOUBLE_EQ(FConfig->FilterValLF, 0.8);
  d.AlarmStDown = "0.25";
  d.CopyToConfig(*FConfig);
  EXPECT_DOUBLE_EQ(FConfig->FilterValLF, 1.5);
  EXPECT_DOUBLE_EQ(FConfig->AlarmStDown, 0.25);
}

TEST_F(OptionsDataTest, DefaultButtonsChangeTheValuesOnlyAndOnlyTheirGroup) {
  FConfig->AlarmMaxPressureA = 200;
  FConfig->FilterValMidl = 7;
  FConfig->RecognMethod = 0;
  FConfig->EcgBackColor = 0x123456;
  TOptionsData d;
  d.LoadAll(*FConfig);
  // Each default button resets only its own group in TOptionsData: the alarm defaults leave
  // FilterValMidl at 7.
  d.LoadDefaults(TOptionsData::dfAlarms, *FConfig);
  EXPECT_EQ(d.AlarmMaxPressureA, 250);
  EXPECT_EQ(d.FilterValMidl, 7);
  d.LoadDefaults(TOptionsData::dfColors, *FConfig);
  EXPECT_EQ(d.Colors[0], 16777215);
  EXPECT_EQ(d.FilterValMidl, 7);
  // Until the copy the configuration keeps its values.
  EXPECT_EQ(FConfig->AlarmMaxPressureA, 200);
  EXPECT_EQ(FConfig->EcgBackColor, 0x123456);
  // No key is written to the ini file by loading defaults.
  EXPECT_EQ(Key("ALARM_MAX_PRESSURE_A"), "<none>");
  // The recognition method goes with the filters.
  EXPECT_EQ(d.RecognMethod, 0);
  // Filtration defaults also reset the recognition method to 1 along with the filter values.
  d.LoadDefaults(TOptionsData::dfFiltration, *FConfig);
  EXPECT_EQ(d.RecognMethod, 1);
  EXPECT_EQ(d.FilterValMidl, 12);
  d.CopyToConfig(*FConfig);
  EXPECT_EQ(FConfig->RecognMethod, 1);
}

}  // namespace
}  // namespace kv
