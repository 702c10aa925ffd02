/*
 * Tests TKVConfig, which keeps settings in an INI section OPTIONS in two ways. Public fields are
 * loaded on construction or ReLoad and written all together by Save. Per-call getters and setters
 * read or write one key at once. TTempDir gives each test its own folder: PretendProgram makes a
 * default-constructed config use the INI there, or a file path is passed in. Tests compare the raw
 * file text, or values written directly with WriteString, with what the getters return. This
 * covers defaults, round trips, normalisation and malformed values.
 */
#include "kv_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kv_exceptions.h"
#include "kv_tempdir_testing.h"

namespace kv {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// What Save writes for a configuration on its defaults, in its order.
const std::string kDefaultSaveText =
    "[OPTIONS]\n"
    "COLOR_ECG_BACK=16777215\nCOLOR_ECG_1MM_GRID=12698111\nCOLOR_ECG_5MM_GRID=255\nCOLOR_ECG_NAME=8388672\n"
    "COLOR_ST_NAME=0\nCOLOR_ST_BACK=16711808\nCOLOR_FIRST_MEDIANE=9868950\nCOLOR_CURR_MEDIANE=0\nCOLOR_ALARM=200\n"
    "ALARM_ST_TOP=0.1\nALARM_ST_DOWN=0.1\nALARM_ST_SHIFT=0.1\n"
    "ALARM_MAX_PRESSURE_A=250\nALARM_MAX_PRESSURE_B=120\nALARM_DOWN_PRESSURE=20\n"
    "FILTER_USE=1\nFILTER_USE_LF=1\nFILTER_USE_50HZ=1\nFILTER_USE_MIDL=1\n"
    "FILTER_VAL_LF=0.8\nFILTER_VAL_50HZ=50\nFILTER_VAL_50HZ_DIF=1\nFILTER_VAL_MIFL=12\nRECOGN_METHOD=1\n"
    "ALARM_SPEED=1\nDEVICE_AMPL_SCALE=0\nSTOP_WORKLOAD_AT_ALARM_CHSS=1\nAUTO_HIDE_CHSS_FRAME=1\n"
    "ENABLE_WORKLOAD_AFTER_PAUSE=0\nENABLE_SYS_PRINT_DLG=0\nSHOW_LEAD_SELECT_FORM=1\n";

// Every field Save writes gets a value other than its default in kDefaultSaveText. A round trip
// that dropped or misread any field would then change the saved text.
void SetEveryFieldOffDefault(TKVConfig& c) {
  c.EcgBackColor = 1, c.Grid1mmColor = 2, c.Grid5mmColor = 3, c.LeadNameColor = 4, c.StValueColor = 5;
  c.StBackColor = 6, c.FirstMedianeColor = 7, c.CurrMedianeColor = 8, c.AlarmColor = 9;
  c.AlarmStTop = 0.2, c.AlarmStDown = 0.3, c.AlarmStShift = 0.05;
  c.AlarmMaxPressureA = 230, c.AlarmMaxPressureB = 110, c.AlarmDownPressure = 30, c.AlarmSpeed = false;
  c.FilterUse = c.FilterUseLF = c.FilterUse50Hz = c.FilterUseMidl = false;
  c.FilterValLF = 1.5, c.FilterVal50Hz = 60, c.FilterVal50HzDif = 2, c.FilterValMidl = 8, c.RecognMethod = 0;
  c.DeviceAmplScale = -0.0123, c.StopWorkloadAtAlarmChSS = false, c.AutoHideChSSFrame = false;
  c.EnableWorkloadAfterPause = true, c.EnableSysPrintDlg = true, c.ShowLeadSelectForm = false;
}

// Save on a fresh config writes exactly the default text. A new object built on the off-default
// file then saves the same bytes, which proves it read every field back.
TEST(Config, FreshInstallSavesDefaultsInOrderAndRoundTrips) {
  TTempDir dir;
  const std::string file = dir.PretendProgram();
  TKVConfig config;
  // Constructing the config above has already tried to read the file.
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading never creates the file";
  config.Save();
  EXPECT_EQ(ReadBytes(file), kDefaultSaveText);

  SetEveryFieldOffDefault(config);
  config.Save();
  const std::string saved = ReadBytes(file);
  EXPECT_NE(saved, kDefaultSaveText);
  // A fresh object loads every field: saving it again changes nothing.
  TKVConfig().Save();
  EXPECT_EQ(ReadBytes(file), saved);
}

// The four default groups together reset every Save field except AutoHideChSSFrame. Setting that
// field to true, which is its default 1, lets the saved text still equal kDefaultSaveText.
TEST(Config, DefaultGroupsResetFieldsWithoutWriting) {
  TTempDir dir;
  const std::string file = dir.PretendProgram();
  TKVConfig config;
  SetEveryFieldOffDefault(config);
  config.AutoHideChSSFrame = true;  // belongs to no group
  config.SetDefaultColors();
  config.SetDefaultFiltration();
  config.SetDefaultAlarmOpts();
  config.SetDefaultEcgControlOpts();
  // The resets touch only memory; the file appears only with Save.
  EXPECT_FALSE(std::filesystem::exists(file));
  config.Save();
  EXPECT_EQ(ReadBytes(file), kDefaultSaveText);
}

// These eight switches are loaded from the file but absent from Save's text.
TEST(Config, ReLoadReadsSwitchesThatSaveNeverWrites) {
  TTempDir dir;
  const std::string file = dir.PretendProgram();
  const auto switches = [](const TKVConfig& c) {
    return std::vector<bool>{c.AlarmStJUpEnable,   c.AlarmStJDownEnable,    c.AlarmStIUpEnable,
                             c.AlarmStIDownEnable, c.ShowStPointJ,          c.UseRelativeStAnalysis,
                             c.GetShow5mmEcgGrid(), c.GetShow1mmEcgGrid()};
  };
  TKVConfig config;
  EXPECT_EQ(switches(config), (std::vector<bool>{false, false, true, true, false, true, true, true}));
  // ALARM_ST_J_DOWN_ENABLE=2 reads as true. "oops" is not an integer, so AlarmColor keeps its
  // default 200. "1,5" with a comma reads as 1.5.
  WriteBytes(file, "[OPTIONS]\nALARM_ST_J_UP_ENABLE=1\nALARM_ST_J_DOWN_ENABLE=2\nALARM_ST_I_UP_ENABLE=0\n"
                  "ALARM_ST_I_DOWN_ENABLE=0\nSHOW_ST_POINT_J=1\nUSE_RELATIVE_ST_ANALYSIS=0\n"
                  "SHOW_5MM_ECG_GRID=0\nSHOW_1MM_ECG_GRID=0\nCOLOR_ALARM=oops\nFILTER_VAL_LF=1,5\n");
  // ReLoad re-reads the changed file into the existing object.
  config.ReLoad();
  EXPECT_EQ(switches(config), (std::vector<bool>{true, true, false, false, true, false, false, false}));
  EXPECT_EQ(config.AlarmColor, 200);
  EXPECT_EQ(config.FilterValLF, 1.5);
}

// Each per-call key: its default on a fresh file, then a stored value read back by a new object.
template <class T, class Arg = T>
struct TKey {
  // One key's test description: its INI name, its optional getter and setter, its default value
  // and another value to store. Arg lets string setters take const std::string&.
  const char* Key;
  T (TKVConfig::*Get)() const;
  // Setters are const members, so the const config in CheckKeys can still write.
  void (TKVConfig::*Set)(Arg) const;
  T Default;
  T Other;
};

// Each key gets a fresh const config, which keeps values written for earlier, different keys in
// the same file.
template <class T, class Arg>
void CheckKeys(const std::vector<TKey<T, Arg>>& keys) {
  for (const auto& k : keys) {
    SCOPED_TRACE(k.Key);
    const TKVConfig config;
    // A key with no getter, such as LAST_EXAM_LOCK_STATE, skips both value checks.
    if (k.Get) {
      EXPECT_EQ((config.*k.Get)(), k.Default);
    }
    // A key with no setter is written with SaveValue under its own name.
    if (k.Set)
      (config.*k.Set)(k.Other);
    else
      config.SaveValue(k.Key, k.Other);
    // The write must land in section OPTIONS under exactly this key name.
    EXPECT_TRUE(config.ValueExists("OPTIONS", k.Key));
    if (k.Get) {
      // A new temporary object proves the value comes from the file and not from the writing
      // object.
      EXPECT_EQ((TKVConfig().*k.Get)(), k.Other);
    }
  }
}

TEST(Config, PerCallKeysHaveTheirDefaultsAndRoundTrip) {
  TTempDir dir;
  dir.PretendProgram();
  using C = TKVConfig;
  CheckKeys<int32_t, int32_t>({
      {"ECG_DURATION", &C::GetEcgDuration, nullptr, 30, 60},
      {"BIC_DEVICE_TYPE", &C::GetBicDeviceType, &C::SetBicDeviceType, 1, 2},
      {"BIC_PRG_ID", &C::GetLastProgramId, &C::SetLastProgramId, -1, 17},
      {"ECG_AMPL", &C::GetEcgAmpl, &C::SetEcgAmpl, 10, 20},
      {"BECG_AMPL", &C::GetBEcgAmpl, &C::SetBEcgAmpl, 10, 5},
      {"ECG_SPEED", &C::GetEcgSpeed, &C::SetEcgSpeed, 50, 25},
      {"BECG_SPEED", &C::GetBEcgSpeed, &C::SetBEcgSpeed, 50, 25},
      {"COMPRESSION_LEVEL", &C::GetCompressionLevel, nullptr, 3, 1},
      {"BECG_REPORT_AMPL", &C::GetBEcgReportAmpl, &C::SetBEcgReportAmpl, 10, 20},
      {"BECG_REPORT_SPEED", &C::GetBEcgReportSpeed, &C::SetBEcgReportSpeed, 25, 50},
      {"LAST_SEL_POWER_TAB", &C::GetLastSelPowerTab, &C::SetLastSelPowerTab, 0, 1},
      {"CATALOG_FILTER_EXAM_TYPE", &C::GetCatalogFilterExamType, &C::SetCatalogFilterExamType, 0, 1},
      {"CATALOG_FILTER_SEX", &C::GetCatalogFilterSex, &C::SetCatalogFilterSex, 0, 1},
      {"CATALOG_FILTER_LEADS", &C::GetCatalogFilterLeads, &C::SetCatalogFilterLeads, 0, 1},
  });
  // Other is left false here and filled in below.
  const std::vector<TKey<bool, bool>> bools = {
      {"NEHB_MODE_LAST_SELECTED", &C::GetLastSelNature, &C::SetLastSelNature, false, {}},
      {"M_ENABLED", &C::GetMEnabled, &C::SetMEnabled, true, {}},
      {"E_ENABLED", &C::GetEcgEnabled, &C::SetEcgEnabled, true, {}},
      {"C_ENABLED", &C::GetCEnabled, &C::SetCEnabled, true, {}},
      {"SHOW_ECG_NAVIGATOR", &C::GetEcgNavigator, &C::SetEcgNavigator, false, {}},
      {"SHOW_ECG_RHYTHMS", &C::GetEcgRhythms, &C::SetEcgRhythms, false, {}},
      {"CHSS_SOUND_ENABLED", &C::GetChSSSoundEnabled, &C::SetChSSSoundEnabled, true, {}},
      {"SERV_SOUND_ENABLED", &C::GetServSoundEnabled, &C::SetServSoundEnabled, true, {}},
      {"USE_RELATIVE_MPICK_VIEW", &C::GetUseRelativeMPickView, &C::SetUseRelativeMPickView, true, {}},
      {"SHOW_NORMILIZE_BTN", &C::GetShowMormilizeBtn, nullptr, true, {}},
      {"LAST_EXAM_LOCK_STATE", nullptr, &C::SetLastExamLockState, false, {}},
      {"USE_SOLID_REP_GRID", &C::GetUseSolidReportGrid, &C::SetUseSolidReportGrid, true, {}},
      {"BREPORT_ENABLE_TRENDS", &C::GetBEcgReportEnableTrends, &C::SetBEcgReportEnableTrends, true, {}},
      {"BREPORT_ENABLE_TREND_MARKERS", &C::GetBEcgReportEnableTrendMarkers, &C::SetBEcgReportEnableTrendMarkers,
       false, {}},
      {"BREPORT_ENABLE_BPICKS", &C::GetBEcgReportEnableMPicks, &C::SetBReportEnableMPicks, true, {}},
      {"BREPORT_ENABLE_ITABLE", &C::GatBEcgReportEnableIschemiaTable, &C::SetBEcgReportEnableIschemiaTable, true,
       {}},
      {"BREPORT_ENABLE_ITABLE_COLORING", &C::GatBEcgReportEnableIschemiaTableColoring,
       &C::SetBEcgReportEnableIschemiaTableColoring, false, {}},
      {"CHSS_FRAME_SHOW_HR_TREND", &C::GetChSSFrameShowHRTrend, &C::SetChSSFrameShowHRTrend, true, {}},
      {"CHSS_FRAME_SHOW_BP_TREND", &C::GetChSSFrameShowBPTrend, &C::SetChSSFrameShowBPTrend, true, {}},
      {"CHSS_FRAME_SHOW_POWER_TREND", &C::GetChSSFrameShowPowerTrend, &C::SetChSSFrameShowPowerTrend, true, {}},
      {"CHSS_FRAME_SHOW_MARKERS", &C::GetChSSFrameShowMarkers, &C::SetChSSFrameShowMarkers, false, {}},
      {"CHSS_FRAME_SHOW_RHYTHMS", &C::GetChSSFrameShowRhythms, &C::SetChSSFrameShowRhythms, false, {}},
  };
  std::vector<TKey<bool, bool>> flipped = bools;
  // Other becomes the opposite of Default, so each write really changes what the getter returns.
  for (auto& k : flipped) k.Other = !k.Default;
  CheckKeys(flipped);
  // The setter-only lock state stores true as "1".
  EXPECT_EQ(TKVConfig().ReadString("OPTIONS", "LAST_EXAM_LOCK_STATE", ""), "1");
  // DB_NAME's default is built from the program folder, here the "bin" folder under the temporary
  // directory.
  CheckKeys<std::string, const std::string&>({
      {"DB_NAME", &C::GetConnString, &C::SetConnString,
       "Location=localhost:" + (dir.Path() / "bin").string() + "/../db/kalvo.fdb", "Location=server:/data/k.fdb"},
      {"ECG_SOURCE", &C::GetEcgSource, &C::SetEcgSource, "", "COM"},
      {"ECG_PORT_NAME", &C::GetEcgPortName, &C::SetEcgPortName, "COM1", "/dev/ttyUSB0"},
      {"DB_DEFAULT_PASSWORD", &C::GetDbDefaultPassword, &C::SetDbDefaultPassword, "quilbrown", "n3w-Pass"},
      {"DB_CIPHER_KEY", &C::GetDbCipherKey, &C::SetDbCipherKey, "7D31F0C2-96AE-4B17-8E4C-52A9C06B13F8",
       "0F2B7A4E-1111-4C22-9D33-AB44CD55EF66"},
      {"BIC_PORT_NAME", &C::GetBicPortName, &C::SetBicPortName, "COM1", "/dev/ttyS1"},
      {"SUM_MAX_CHSS_LEVEL", &C::GetSubMaxChSSLevel, &C::SetSubMaxChSSLevel, "75%", "85%"},
      {"LAST_DOCTOR_NAME", &C::GetLastDoctorName, &C::SetLastDoctorName, "", "Петров П.П."},
      {"OWNER_NAME", &C::GetOwner, &C::SetOwner, "", "Клиника"},
      {"BIC_EXAM_FINISH_REASONS_V2", &C::GetBicFinishReasons, &C::SetBicFinishReasons,
       C::GetDefaultBicFinishReasons(), "Причина;"},
      {"BIC_EXAM_CONCL_METADATA_V2", &C::GetBicConclusionMetadata, &C::SetBicConclusionMetadata,
       C::GetDefaultBicConclusionMetadata(), "@ Поле [F]"},
      {"ACCEPT_MSG_LEVEL", &C::GetAcceptMsgLevel, nullptr, "INF", "DBG"},
      {"CATALOG_FILTER_TEXT", &C::GetCatalogFilterText, &C::SetCatalogFilterText, "", "Иван"},
      {"EXCHANGE_LAST_FOLDER", &C::GetExchangeLastFolder, &C::SetExchangeLastFolder, "", "/home/медсестра/Обмен"},
  });
  // A float key with no setter, written through SaveValue.
  CheckKeys<float, float>({{"BREPORT_HEIGHT_SCALE", &C::GetBEcgReportHeightScale, nullptr, 1.0f, 1.5f}});
}

// The setters trim spaces, and ECG_SOURCE is also upper-cased: " usb " becomes "USB". Values
// written raw are normalised on read.
TEST(Config, NormalisesValuesWhenReadAndWritten) {
  TTempDir dir;
  const TKVConfig config(dir.File("k.ini"));
  config.SetEcgSource(" usb ");
  EXPECT_EQ(config.ReadString("OPTIONS", "ECG_SOURCE", ""), "USB");
  config.SetSubMaxChSSLevel(" 80% ");
  EXPECT_EQ(config.ReadString("OPTIONS", "SUM_MAX_CHSS_LEVEL", ""), "80%");
  const struct {
    const char* key;
    const char* raw;
    std::function<std::string()> get;
    const char* expected;
  } cases[] = {
      {"ECG_SOURCE", "\" usb \"", [&] { return config.GetEcgSource(); }, "USB"},
      {"SUM_MAX_CHSS_LEVEL", "' 90% '", [&] { return config.GetSubMaxChSSLevel(); }, "90%"},
      {"COMPRESSION_LEVEL", "7", [&] { return std::to_string(config.GetCompressionLevel()); }, "3"},
      {"COMPRESSION_LEVEL", "-1", [&] { return std::to_string(config.GetCompressionLevel()); }, "0"},
      {"COMPRESSION_LEVEL", "2", [&] { return std::to_string(config.GetCompressionLevel()); }, "2"},
      {"COMPRESSION_LEVEL", "x", [&] { return std::to_string(config.GetCompressionLevel()); }, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.raw);
    // WriteString stores the raw text, bypassing any setter.
    config.WriteString("OPTIONS", c.key, c.raw);
    // Reads strip the quotes and spaces: "' 90% '" gives "90%". For COMPRESSION_LEVEL, 7 reads as
    // 3, -1 as 0 and 2 stays 2, while the non-number "x" gives the default 3.
    EXPECT_EQ(c.get(), c.expected);
  }
}

// Any line break, whether "\r\n", a lone "\r" or a lone "\n", is stored as "#13". The getter turns
// "#13" back into "\r\n", so a lone break reads back as "\r\n".
TEST(Config, OwnerNameKeepsLineBreaksOnOneLine) {
  TTempDir dir;
  const TKVConfig config(dir.File("k.ini"));
  const struct {
    const char *value, *stored, *readBack;
  } cases[] = {
      {"ООО Клиника\r\nг. Москва", "ООО Клиника#13г. Москва", "ООО Клиника\r\nг. Москва"},
      {"A\rB", "A#13B", "A\r\nB"},
      {"A\nB", "A#13B", "A\r\nB"},
      {"One line", "One line", "One line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    config.SetOwner(c.value);
    EXPECT_EQ(config.ReadString("OPTIONS", "OWNER_NAME", ""), c.stored);
    EXPECT_EQ(config.GetOwner(), c.readBack);
  }
}

TEST(Config, ListsAreStoredAsHex) {
  TTempDir dir;
  const TKVConfig config(dir.File("k.ini"));
  config.SetBicFinishReasons("Я;\r\nb");
  // One byte per character, two hex digits per byte: five characters give ten digits.
  EXPECT_EQ(config.ReadString("OPTIONS", "BIC_EXAM_FINISH_REASONS_V2", ""), "DF3B0D0A62");
  EXPECT_EQ(config.GetBicFinishReasons(), "Я;\r\nb");

  const std::string def = TKVConfig::GetDefaultBicFinishReasons();
  const struct {
    const char* raw;
    std::string expected;
  } cases[] = {{"", def}, {"41424", "AB"}, {"df3b", "Я;"}, {"414G", "EConvertError"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    config.WriteString("OPTIONS", "BIC_EXAM_FINISH_REASONS_V2", c.raw);
    try {
      EXPECT_EQ(config.GetBicFinishReasons(), c.expected);
    } catch (const EConvertError& e) {
      // Only the case that expects the exception may reach this catch.
      EXPECT_EQ(c.expected, "EConvertError") << e.what();
    }
  }
  // The default reasons contain nine line breaks.
  EXPECT_EQ(std::count(def.begin(), def.end(), '\n'), 9);
  // The longer default text still fits the longest value read back.
  const std::string metadata = TKVConfig::GetDefaultBicConclusionMetadata();
  // The metadata default is written as hex and must come back unchanged.
  config.SetBicConclusionMetadata(metadata);
  EXPECT_EQ(config.GetBicConclusionMetadata(), metadata);
}

// A grid setter writes only when the value differs from the one the object holds.
TEST(Config, GridSettersWriteOnlyOnChange) {
  TTempDir dir;
  const std::string file = dir.File("k.ini");
  const struct {
    const char* key;
    bool (TKVConfig::*get)() const;
    void (TKVConfig::*set)(bool);
  } grids[] = {{"SHOW_5MM_ECG_GRID", &TKVConfig::GetShow5mmEcgGrid, &TKVConfig::SetShow5mmEcgGrid},
               {"SHOW_1MM_ECG_GRID", &TKVConfig::GetShow1mmEcgGrid, &TKVConfig::SetShow1mmEcgGrid}};
  for (const auto& g : grids) {
    SCOPED_TRACE(g.key);
    std::filesystem::remove(file);
    TKVConfig config(file);
    (config.*g.set)(true);
    // Setting true, the default, on a missing file creates nothing.
    EXPECT_FALSE(std::filesystem::exists(file));
    (config.*g.set)(false);
    EXPECT_FALSE((config.*g.get)());
    // Setting false does write, and a new object reads false.
    EXPECT_FALSE((TKVConfig(file).*g.get)());
    config.WriteString("OPTIONS", g.key, "1");  // changed behind the object's back
    (config.*g.set)(false);
    // The object still holds false, so setting false again leaves the file's "1" in place.
    EXPECT_EQ(config.ReadString("OPTIONS", g.key, ""), "1");
  }
}

TEST(Config, FilterOptionsAndAmplitudeScale) {
  TTempDir dir;
  TKVConfig config(dir.File("k.ini"));
  // With DeviceAmplScale at its default, the scale is 0.00499. DeviceAmplScale 0.1 makes it
  // 0.00499 × 1.1.
  EXPECT_DOUBLE_EQ(config.GetDeviceAmplScale(), 0.00499);
  config.FilterUse = true, config.FilterUseLF = false, config.FilterUse50Hz = true, config.FilterUseMidl = false;
  config.FilterValLF = 1.7, config.FilterVal50Hz = 60, config.FilterVal50HzDif = 3, config.FilterValMidl = 16;
  config.DeviceAmplScale = 0.1;
  // Each starting value differs from the config's, so every copied field shows in the checks
  // below.
  TFilterOpts opts{false, true, 9.0f, false, 1, 9.0f, true, 1};
  // Maps the 50 Hz options to the mains fields and the Midl options to the smoothing fields.
  config.PrepareFilterOpts(opts);
  EXPECT_TRUE(opts.UseFilter);
  EXPECT_FALSE(opts.UseLF);
  EXPECT_EQ(opts.LFCutoff, 1.7f);
  EXPECT_TRUE(opts.UseMains);
  EXPECT_EQ(opts.MainsFreq, 60);
  EXPECT_EQ(opts.MainsDif, 3.0f);
  EXPECT_FALSE(opts.UseSmoothing);
  EXPECT_EQ(opts.SmoothWindow, 16);
  EXPECT_DOUBLE_EQ(config.GetDeviceAmplScale(), 0.00499 * 1.1);
}

}  // namespace
}  // namespace kv
