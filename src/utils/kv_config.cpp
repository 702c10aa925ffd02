/*
 * Loads, stores and converts the workstation's INI settings. ReLoad resets each field group to its
 * defaults and reads the keys over them, and Save writes most fields back; the getters and setters
 * go straight to the file through the private Read template and SaveValue. Some keys are
 * normalised on the way: the ECG source is trimmed and upper-cased, the owner text has its line
 * breaks stored as "#13", and the finish reasons and conclusion metadata are kept as hexadecimal
 * of Windows-1251 text.
 */
#include "kv_config.h"
#include "kv_strutils.h"

#include <algorithm>
#include <string_view>

#include "kv_cp1251.h"
#include "kv_exceptions.h"
#include "kv_paths.h"
#include "kv_protect_utils.h"

namespace kv {

TKVConfig* gKVConfig = nullptr;

namespace {

// Keys of the two hexadecimal-encoded lists handled by ReadHexList and SaveHexList.
constexpr const char* kFinishReasons = "BIC_EXAM_FINISH_REASONS_V2";
constexpr const char* kConclusionMetadata = "BIC_EXAM_CONCL_METADATA_V2";
// Stored in place of each line break of the owner text, since an INI value is a single line.
constexpr const char* kOwnerLineBreak = "#13";

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }
std::string TrimmedUpper(std::string_view s) { return UpperAscii(Trim(s)); }

// Searching resumes after the inserted text, so a replacement containing what is not scanned
// again; e.g. replacing CR with "#13" in "a CR b CR" gives "a#13b#13" in two passes.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

}  // namespace

// ReLoad runs here, so the public fields hold file values or defaults as soon as the object
// exists.
TKVConfig::TKVConfig(const std::string& fileName) : TExtIniFile(fileName) { ReLoad(); }

void TKVConfig::SetDefaultColors() {
  EcgBackColor = 16777215;
  Grid1mmColor = 12698111;
  Grid5mmColor = 255;
  LeadNameColor = 8388672;
  StValueColor = 0;
  StBackColor = 16711808;
  FirstMedianeColor = 9868950;
  CurrMedianeColor = 0;
  AlarmColor = 200;
}

void TKVConfig::SetDefaultFiltration() {
  // All four filter stages start switched on; the file can turn each off.
  FilterUse = FilterUseLF = FilterUse50Hz = FilterUseMidl = true;
  FilterValLF = 0.8;
  FilterVal50Hz = 50;
  FilterVal50HzDif = 1;
  FilterValMidl = 12;
  RecognMethod = 1;
}

void TKVConfig::SetDefaultAlarmOpts() {
  AlarmStJUpEnable = AlarmStJDownEnable = false;
  // Only the I-point ST alarms start enabled; the J-point ones start off.
  AlarmStIUpEnable = AlarmStIDownEnable = true;
  // One shared default of 0.1 mV for the three ST thresholds.
  AlarmStTop = AlarmStDown = AlarmStShift = 0.1;
  AlarmMaxPressureA = 250;
  AlarmMaxPressureB = 120;
  AlarmDownPressure = 20;
  AlarmSpeed = true;
}

void TKVConfig::SetDefaultEcgControlOpts() {
  EnableWorkloadAfterPause = false;
  EnableSysPrintDlg = false;
  ShowLeadSelectForm = true;
  // Zero correction: GetDeviceAmplScale then returns its base factor unchanged.
  DeviceAmplScale = 0.0;
  StopWorkloadAtAlarmChSS = true;
}

void TKVConfig::ReLoad() {
  // Defaults come first, so any field that ReadValue leaves untouched keeps the value set here.
  SetDefaultColors();
  SetDefaultFiltration();
  SetDefaultAlarmOpts();
  ReadValue("COLOR_ECG_BACK", EcgBackColor);
  ReadValue("COLOR_ECG_1MM_GRID", Grid1mmColor);
  ReadValue("COLOR_ECG_5MM_GRID", Grid5mmColor);
  ReadValue("COLOR_ECG_NAME", LeadNameColor);
  ReadValue("COLOR_ST_NAME", StValueColor);
  ReadValue("COLOR_ST_BACK", StBackColor);
  ReadValue("COLOR_FIRST_MEDIANE", FirstMedianeColor);
  ReadValue("COLOR_CURR_MEDIANE", CurrMedianeColor);
  ReadValue("COLOR_ALARM", AlarmColor);
  ReadValue("ALARM_ST_J_UP_ENABLE", AlarmStJUpEnable);
  ReadValue("ALARM_ST_J_DOWN_ENABLE", AlarmStJDownEnable);
  ReadValue("ALARM_ST_I_UP_ENABLE", AlarmStIUpEnable);
  ReadValue("ALARM_ST_I_DOWN_ENABLE", AlarmStIDownEnable);
  ReadValue("ALARM_ST_TOP", AlarmStTop);
  ReadValue("ALARM_ST_DOWN", AlarmStDown);
  ReadValue("ALARM_ST_SHIFT", AlarmStShift);
  ReadValue("ALARM_MAX_PRESSURE_A", AlarmMaxPressureA);
  ReadValue("ALARM_MAX_PRESSURE_B", AlarmMaxPressureB);
  ReadValue("ALARM_DOWN_PRESSURE", AlarmDownPressure);
  ReadValue("FILTER_USE", FilterUse);
  ReadValue("FILTER_USE_LF", FilterUseLF);
  ReadValue("FILTER_USE_50HZ", FilterUse50Hz);
  ReadValue("FILTER_USE_MIDL", FilterUseMidl);
  ReadValue("FILTER_VAL_LF", FilterValLF);
  ReadValue("FILTER_VAL_50HZ", FilterVal50Hz);
  ReadValue("FILTER_VAL_50HZ_DIF", FilterVal50HzDif);
  ReadValue("FILTER_VAL_MIFL", FilterValMidl);
  ReadValue("RECOGN_METHOD", RecognMethod);
  // Normalises to the two known methods: any non-zero value, such as 2 or -1, becomes 1; only 0
  // selects the older method.
  if (RecognMethod != 0) RecognMethod = 1;
  ReadValue("ALARM_SPEED", AlarmSpeed);
  // These switches have no default group, so each is set just before its own read.
  FShow5mmEcgGrid = true;
  ReadValue("SHOW_5MM_ECG_GRID", FShow5mmEcgGrid);
  FShow1mmEcgGrid = true;
  ReadValue("SHOW_1MM_ECG_GRID", FShow1mmEcgGrid);
  ShowStPointJ = false;
  ReadValue("SHOW_ST_POINT_J", ShowStPointJ);
  UseRelativeStAnalysis = true;
  ReadValue("USE_RELATIVE_ST_ANALYSIS", UseRelativeStAnalysis);
  AutoHideChSSFrame = true;
  ReadValue("AUTO_HIDE_CHSS_FRAME", AutoHideChSSFrame);
  // Resets the examination-control fields right before their keys are read, so a key missing from
  // the file yields the group default rather than the value of a previous load.
  SetDefaultEcgControlOpts();
  ReadValue("ENABLE_WORKLOAD_AFTER_PAUSE", EnableWorkloadAfterPause);
  ReadValue("ENABLE_SYS_PRINT_DLG", EnableSysPrintDlg);
  ReadValue("SHOW_LEAD_SELECT_FORM", ShowLeadSelectForm);
  ReadValue("DEVICE_AMPL_SCALE", DeviceAmplScale);
  ReadValue("STOP_WORKLOAD_AT_ALARM_CHSS", StopWorkloadAtAlarmChSS);
}

void TKVConfig::Save() const {
  // Key names here must match those read in ReLoad exactly, including FILTER_VAL_MIFL, or a saved
  // value would not be read back.
  SaveValue("COLOR_ECG_BACK", EcgBackColor);
  SaveValue("COLOR_ECG_1MM_GRID", Grid1mmColor);
  SaveValue("COLOR_ECG_5MM_GRID", Grid5mmColor);
  SaveValue("COLOR_ECG_NAME", LeadNameColor);
  SaveValue("COLOR_ST_NAME", StValueColor);
  SaveValue("COLOR_ST_BACK", StBackColor);
  SaveValue("COLOR_FIRST_MEDIANE", FirstMedianeColor);
  SaveValue("COLOR_CURR_MEDIANE", CurrMedianeColor);
  SaveValue("COLOR_ALARM", AlarmColor);
  SaveValue("ALARM_ST_TOP", AlarmStTop);
  SaveValue("ALARM_ST_DOWN", AlarmStDown);
  SaveValue("ALARM_ST_SHIFT", AlarmStShift);
  SaveValue("ALARM_MAX_PRESSURE_A", AlarmMaxPressureA);
  SaveValue("ALARM_MAX_PRESSURE_B", AlarmMaxPressureB);
  SaveValue("ALARM_DOWN_PRESSURE", AlarmDownPressure);
  SaveValue("FILTER_USE", FilterUse);
  SaveValue("FILTER_USE_LF", FilterUseLF);
  SaveValue("FILTER_USE_50HZ", FilterUse50Hz);
  SaveValue("FILTER_USE_MIDL", FilterUseMidl);
  SaveValue("FILTER_VAL_LF", FilterValLF);
  SaveValue("FILTER_VAL_50HZ", FilterVal50Hz);
  SaveValue("FILTER_VAL_50HZ_DIF", FilterVal50HzDif);
  SaveValue("FILTER_VAL_MIFL", FilterValMidl);
  SaveValue("RECOGN_METHOD", RecognMethod);
  SaveValue("ALARM_SPEED", AlarmSpeed);
  SaveValue("DEVICE_AMPL_SCALE", DeviceAmplScale);
  SaveValue("STOP_WORKLOAD_AT_ALARM_CHSS", StopWorkloadAtAlarmChSS);
  SaveValue("AUTO_HIDE_CHSS_FRAME", AutoHideChSSFrame);
  SaveValue("ENABLE_WORKLOAD_AFTER_PAUSE", EnableWorkloadAfterPause);
  SaveValue("ENABLE_SYS_PRINT_DLG", EnableSysPrintDlg);
  SaveValue("SHOW_LEAD_SELECT_FORM", ShowLeadSelectForm);
}

void TKVConfig::PrepareFilterOpts(TFilterOpts& opts) const {
  // Resetting first gives every member not assigned below its TFilterOpts default instead of
  // whatever the caller passed in.
  opts = TFilterOpts{};
  opts.UseFilter = FilterUse;
  opts.UseLF = FilterUseLF;
  // The double settings narrow to float here; the integer ones pass through unchanged.
  opts.LFCutoff = static_cast<float>(FilterValLF);
  opts.UseMains = FilterUse50Hz;
  opts.MainsFreq = FilterVal50Hz;
  opts.MainsDif = static_cast<float>(FilterVal50HzDif);
  opts.UseSmoothing = FilterUseMidl;
  opts.SmoothWindow = FilterValMidl;
}

// Example: DeviceAmplScale 0.02 gives 0.00499 * 1.02 = 0.0050898, and -0.1 gives 0.004491.
double TKVConfig::GetDeviceAmplScale() const { return 0.00499 * (1.0 + DeviceAmplScale); }

void TKVConfig::SetShow5mmEcgGrid(bool value) {
  // The key is written only on a real change, and before the field is updated.
  if (value == FShow5mmEcgGrid) return;
  SaveValue("SHOW_5MM_ECG_GRID", value);
  FShow5mmEcgGrid = value;
}

void TKVConfig::SetShow1mmEcgGrid(bool value) {
  if (value == FShow1mmEcgGrid) return;
  SaveValue("SHOW_1MM_ECG_GRID", value);
  FShow1mmEcgGrid = value;
}

std::string TKVConfig::GetConnString() const {
  // Without a DB_NAME key the connection names kalvo.fdb on localhost, in a db folder beside the
  // program's folder.
  return Read<std::string>("DB_NAME", "Location=localhost:" + GetProgramPath() + "../db/kalvo.fdb");
}
// The setters are const because they write the file, not the object's fields.
void TKVConfig::SetConnString(const std::string& value) const { SaveValue("DB_NAME", value); }

// Both directions trim and upper-case, so " abc " is stored and read as "ABC" and callers can
// compare against upper-case names.
std::string TKVConfig::GetEcgSource() const { return TrimmedUpper(Read<std::string>("ECG_SOURCE", "")); }
void TKVConfig::SetEcgSource(const std::string& value) const { SaveValue("ECG_SOURCE", TrimmedUpper(value)); }

// Read<std::string> is spelled out because a string literal default would deduce const char*; bool
// and double defaults fix the type without it.
std::string TKVConfig::GetEcgPortName() const { return Read<std::string>("ECG_PORT_NAME", "COM1"); }
void TKVConfig::SetEcgPortName(const std::string& value) const { SaveValue("ECG_PORT_NAME", value); }

std::string TKVConfig::GetEcgSerialPassword() const {
  // The default comes from the class constant, so an absent key still gives a value.
  return Read<std::string>("ECG_SERIAL_PASSWORD", kDefaultEcgSerialPassword);
}
void TKVConfig::SetEcgSerialPassword(const std::string& value) const { SaveValue("ECG_SERIAL_PASSWORD", value); }

std::string TKVConfig::GetDbDefaultPassword() const {
  return Read<std::string>("DB_DEFAULT_PASSWORD", kDefaultDbPassword);
}
void TKVConfig::SetDbDefaultPassword(const std::string& value) const { SaveValue("DB_DEFAULT_PASSWORD", value); }

std::string TKVConfig::GetDbCipherKey() const { return Read<std::string>("DB_CIPHER_KEY", kDefaultDbCipherKey); }
void TKVConfig::SetDbCipherKey(const std::string& value) const { SaveValue("DB_CIPHER_KEY", value); }

// The class offers no setter for this key.
int32_t TKVConfig::GetEcgDuration() const { return Read<int32_t>("ECG_DURATION", 30); }

int32_t TKVConfig::GetBicDeviceType() const { return Read<int32_t>("BIC_DEVICE_TYPE", 1); }
void TKVConfig::SetBicDeviceType(int32_t value) const { SaveValue("BIC_DEVICE_TYPE", value); }

std::string TKVConfig::GetBicPortName() const { return Read<std::string>("BIC_PORT_NAME", "COM1"); }
void TKVConfig::SetBicPortName(const std::string& value) const { SaveValue("BIC_PORT_NAME", value); }

// -1 is what callers get when no program id has been stored.
int32_t TKVConfig::GetLastProgramId() const { return Read<int32_t>("BIC_PRG_ID", -1); }
void TKVConfig::SetLastProgramId(int32_t value) const { SaveValue("BIC_PRG_ID", value); }

// The level is text such as "75%", trimmed on read and on write so surrounding blanks never reach
// callers.
std::string TKVConfig::GetSubMaxChSSLevel() const { return Trimmed(Read<std::string>("SUM_MAX_CHSS_LEVEL", "75%")); }
void TKVConfig::SetSubMaxChSSLevel(const std::string& value) const { SaveValue("SUM_MAX_CHSS_LEVEL", Trimmed(value)); }

std::string TKVConfig::GetLastDoctorName() const { return Read<std::string>("LAST_DOCTOR_NAME", ""); }
void TKVConfig::SetLastDoctorName(const std::string& value) const { SaveValue("LAST_DOCTOR_NAME", value); }

bool TKVConfig::GetLastSelNature() const { return Read("NEHB_MODE_LAST_SELECTED", false); }
void TKVConfig::SetLastSelNature(bool value) const { SaveValue("NEHB_MODE_LAST_SELECTED", value); }

std::string TKVConfig::GetOwner() const {
  std::string value = Read<std::string>("OWNER_NAME", "");
  // Example: a stored "A#13B" reads back as A, CR LF, B.
  ReplaceAll(value, kOwnerLineBreak, "\r\n");
  return value;
}

void TKVConfig::SetOwner(const std::string& value) const {
  // A lone LF (as multi-line editors give it) is a line break as well.
  std::string stored = value;
  // CR LF is collapsed to CR first; replacing LF and CR separately would turn one CR LF into two
  // "#13" marks. Example: "a CR LF b" becomes "a CR b", then "a#13b".
  ReplaceAll(stored, "\r\n", "\r");
  ReplaceAll(stored, "\n", "\r");
  ReplaceAll(stored, "\r", kOwnerLineBreak);
  SaveValue("OWNER_NAME", stored);
}

std::string TKVConfig::ReadHexList(const char* key, const std::string& def) const {
  // The empty default makes an absent key and an empty value both fall back to def.
  const std::string hex = Read<std::string>(key, "");
  if (hex.empty()) return def;
  try {
    // Hex is decoded to bytes and those are converted from Windows-1251 to UTF-8, the reverse of
    // SaveHexList.
    return Cp1251ToUtf8(HexStrToBin(hex));
  } catch (const EConvertError& e) {
    // Rethrows with the key appended so the message names the setting; other exception types pass
    // through unchanged.
    throw EConvertError(std::string(e.what()) + " of " + key);
  }
}

void TKVConfig::SaveHexList(const char* key, const std::string& value) const {
  // UTF-8 is converted to Windows-1251 before hex encoding, mirroring ReadHexList.
  SaveValue(key, BinToHexStr(Utf8ToCp1251(value)));
}

// The built-in text is used only while the key is empty or absent; a saved list replaces it whole.
std::string TKVConfig::GetBicFinishReasons() const { return ReadHexList(kFinishReasons, GetDefaultBicFinishReasons()); }
void TKVConfig::SetBicFinishReasons(const std::string& value) const { SaveHexList(kFinishReasons, value); }

std::string TKVConfig::GetBicConclusionMetadata() const {
  return ReadHexList(kConclusionMetadata, GetDefaultBicConclusionMetadata());
}
void TKVConfig::SetBicConclusionMetadata(const std::string& value) const { SaveHexList(kConclusionMetadata, value); }

std::string TKVConfig::GetDefaultBicFinishReasons() {
  // Entries end in ";" and are separated by CR LF.
  return "усталость больного;\r\n"
         "отказ больного;\r\n"
         "сжимающие боли за грудиной;\r\n"
         "боли в левой половине грудной клетки;\r\n"
         "появления ишемии на ЭКГ;\r\n"
         "достижение субмаксимальной ЧСС;\r\n"
         "нарушения ритма;\r\n"
         "повышение АД;\r\n"
         "понижение АД;\r\n"
         "отсутствие повышения АД;";
}

std::string TKVConfig::GetDefaultBicConclusionMetadata() {
  // Each line starts with "@" (the last with "@@"), then a label and a bracketed key; a bracket
  // may list "|"-separated choices after its key.
  return "@ Выполненная работа [PERF_WORK]\r\n"
         "@ Пороговая мощность, (Вт) [THR_POWER]\r\n"
         "@ Двойное произведение [DOUBLE_MULT]\r\n"
         "@ Восст. АД (мин.) [BP_REST_TIME]\r\n"
         "@ Восст. ЧСС (мин.) [HR_REST_TIME]\r\n"
         "@ Время сохранения ишемической реакции (мин.) [ISCHEMIA_REST_TIME]\r\n"
         "@ Нарушения ритма [ ARRHYTHMIA_CONCLUSION | отсутствовали |  присутствовали ]\r\n"
         "@ Реакция АД на физ. нагрузку [ BP_REACTION | физиологическая | гипертензивная | дистоническая | "
         "астеническая ]\r\n"
         "@ Коронарный резерв [ FC | Сохранен | Снижен - ФК 1 | Снижен - ФК 2 | Снижен - ФК 3 | Снижен - ФК 4 | "
         "Не уточнен ]\r\n"
         "@ Толерантность к физической нагрузке [ TOLERANCE | низкая | средняя | высокая ]\r\n"
         "@ ВЭП [ VMT_CONCLUSION | положительная | сомнительная | отрицательная | неинформативная ]\r\n"
         "@@ Комментарий: [COMMENT]";
}

// ECG_AMPL and ECG_SPEED default to 10 mm/mV and 50 mm/s.
int32_t TKVConfig::GetEcgAmpl() const { return Read<int32_t>("ECG_AMPL", 10); }
void TKVConfig::SetEcgAmpl(int32_t value) const { SaveValue("ECG_AMPL", value); }
int32_t TKVConfig::GetBEcgAmpl() const { return Read<int32_t>("BECG_AMPL", 10); }
void TKVConfig::SetBEcgAmpl(int32_t value) const { SaveValue("BECG_AMPL", value); }
int32_t TKVConfig::GetEcgSpeed() const { return Read<int32_t>("ECG_SPEED", 50); }
void TKVConfig::SetEcgSpeed(int32_t value) const { SaveValue("ECG_SPEED", value); }
int32_t TKVConfig::GetBEcgSpeed() const { return Read<int32_t>("BECG_SPEED", 50); }
void TKVConfig::SetBEcgSpeed(int32_t value) const { SaveValue("BECG_SPEED", value); }

// The literal default fixes Read's type, so these keys are read and written as bool.
bool TKVConfig::GetMEnabled() const { return Read("M_ENABLED", true); }
void TKVConfig::SetMEnabled(bool value) const { SaveValue("M_ENABLED", value); }
bool TKVConfig::GetEcgEnabled() const { return Read("E_ENABLED", true); }
void TKVConfig::SetEcgEnabled(bool value) const { SaveValue("E_ENABLED", value); }
bool TKVConfig::GetCEnabled() const { return Read("C_ENABLED", true); }
void TKVConfig::SetCEnabled(bool value) const { SaveValue("C_ENABLED", value); }
bool TKVConfig::GetEcgNavigator() const { return Read("SHOW_ECG_NAVIGATOR", false); }
void TKVConfig::SetEcgNavigator(bool value) const { SaveValue("SHOW_ECG_NAVIGATOR", value); }
bool TKVConfig::GetEcgRhythms() const { return Read("SHOW_ECG_RHYTHMS", false); }
void TKVConfig::SetEcgRhythms(bool value) const { SaveValue("SHOW_ECG_RHYTHMS", value); }
bool TKVConfig::GetChSSSoundEnabled() const { return Read("CHSS_SOUND_ENABLED", true); }
void TKVConfig::SetChSSSoundEnabled(bool value) const { SaveValue("CHSS_SOUND_ENABLED", value); }
bool TKVConfig::GetServSoundEnabled() const { return Read("SERV_SOUND_ENABLED", true); }
void TKVConfig::SetServSoundEnabled(bool value) const { SaveValue("SERV_SOUND_ENABLED", value); }
bool TKVConfig::GetUseRelativeMPickView() const { return Read("USE_RELATIVE_MPICK_VIEW", true); }
void TKVConfig::SetUseRelativeMPickView(bool value) const { SaveValue("USE_RELATIVE_MPICK_VIEW", value); }
bool TKVConfig::GetShowMormilizeBtn() const { return Read("SHOW_NORMILIZE_BTN", true); }
// Only a setter exists in this class for LAST_EXAM_LOCK_STATE.
void TKVConfig::SetLastExamLockState(bool value) const { SaveValue("LAST_EXAM_LOCK_STATE", value); }

// Clamped on read: a stored 7 gives 3 and -2 gives 0; the stored key itself is not rewritten.
int32_t TKVConfig::GetCompressionLevel() const { return std::clamp(Read<int32_t>("COMPRESSION_LEVEL", 3), 0, 3); }

bool TKVConfig::GetUseSolidReportGrid() const { return Read("USE_SOLID_REP_GRID", true); }
void TKVConfig::SetUseSolidReportGrid(bool value) const { SaveValue("USE_SOLID_REP_GRID", value); }
int32_t TKVConfig::GetBEcgReportAmpl() const { return Read<int32_t>("BECG_REPORT_AMPL", 10); }
void TKVConfig::SetBEcgReportAmpl(int32_t value) const { SaveValue("BECG_REPORT_AMPL", value); }
// The report speed defaults to 25, unlike the 50 of the screen views.
int32_t TKVConfig::GetBEcgReportSpeed() const { return Read<int32_t>("BECG_REPORT_SPEED", 25); }
void TKVConfig::SetBEcgReportSpeed(int32_t value) const { SaveValue("BECG_REPORT_SPEED", value); }
bool TKVConfig::GetBEcgReportEnableTrends() const { return Read("BREPORT_ENABLE_TRENDS", true); }
void TKVConfig::SetBEcgReportEnableTrends(bool value) const { SaveValue("BREPORT_ENABLE_TRENDS", value); }
bool TKVConfig::GetBEcgReportEnableTrendMarkers() const { return Read("BREPORT_ENABLE_TREND_MARKERS", false); }
void TKVConfig::SetBEcgReportEnableTrendMarkers(bool value) const { SaveValue("BREPORT_ENABLE_TREND_MARKERS", value); }
bool TKVConfig::GetBEcgReportEnableMPicks() const { return Read("BREPORT_ENABLE_BPICKS", true); }
void TKVConfig::SetBReportEnableMPicks(bool value) const { SaveValue("BREPORT_ENABLE_BPICKS", value); }
bool TKVConfig::GatBEcgReportEnableIschemiaTable() const { return Read("BREPORT_ENABLE_ITABLE", true); }
void TKVConfig::SetBEcgReportEnableIschemiaTable(bool value) const { SaveValue("BREPORT_ENABLE_ITABLE", value); }
bool TKVConfig::GatBEcgReportEnableIschemiaTableColoring() const {
  return Read("BREPORT_ENABLE_ITABLE_COLORING", false);
}
void TKVConfig::SetBEcgReportEnableIschemiaTableColoring(bool value) const {
  SaveValue("BREPORT_ENABLE_ITABLE_COLORING", value);
}
float TKVConfig::GetBEcgReportHeightScale() const {
  // The 1.0 literal makes Read use double; the result then narrows to float.
  return static_cast<float>(Read("BREPORT_HEIGHT_SCALE", 1.0));
}
std::string TKVConfig::GetReportPdfFolder() const { return Read<std::string>("REPORT_PDF_FOLDER", ""); }
void TKVConfig::SetReportPdfFolder(const std::string& value) const { SaveValue("REPORT_PDF_FOLDER", value); }

std::string TKVConfig::GetAcceptMsgLevel() const { return Read<std::string>("ACCEPT_MSG_LEVEL", "INF"); }
int32_t TKVConfig::GetLastSelPowerTab() const { return Read<int32_t>("LAST_SEL_POWER_TAB", 0); }
void TKVConfig::SetLastSelPowerTab(int32_t value) const { SaveValue("LAST_SEL_POWER_TAB", value); }
bool TKVConfig::GetChSSFrameShowHRTrend() const { return Read("CHSS_FRAME_SHOW_HR_TREND", true); }
void TKVConfig::SetChSSFrameShowHRTrend(bool value) const { SaveValue("CHSS_FRAME_SHOW_HR_TREND", value); }
bool TKVConfig::GetChSSFrameShowBPTrend() const { return Read("CHSS_FRAME_SHOW_BP_TREND", true); }
void TKVConfig::SetChSSFrameShowBPTrend(bool value) const { SaveValue("CHSS_FRAME_SHOW_BP_TREND", value); }
bool TKVConfig::GetChSSFrameShowPowerTrend() const { return Read("CHSS_FRAME_SHOW_POWER_TREND", true); }
void TKVConfig::SetChSSFrameShowPowerTrend(bool value) const { SaveValue("CHSS_FRAME_SHOW_POWER_TREND", value); }
bool TKVConfig::GetChSSFrameShowMarkers() const { return Read("CHSS_FRAME_SHOW_MARKERS", false); }
void TKVConfig::SetChSSFrameShowMarkers(bool value) const { SaveValue("CHSS_FRAME_SHOW_MARKERS", value); }
bool TKVConfig::GetChSSFrameShowRhythms() const { return Read("CHSS_FRAME_SHOW_RHYTHMS", false); }
void TKVConfig::SetChSSFrameShowRhythms(bool value) const { SaveValue("CHSS_FRAME_SHOW_RHYTHMS", value); }
// The three catalog filter indexes default to 0, the first choice of each: resting ECG, male,
// twelve leads.
int32_t TKVConfig::GetCatalogFilterExamType() const { return Read<int32_t>("CATALOG_FILTER_EXAM_TYPE", 0); }
void TKVConfig::SetCatalogFilterExamType(int32_t value) const { SaveValue("CATALOG_FILTER_EXAM_TYPE", value); }
int32_t TKVConfig::GetCatalogFilterSex() const { return Read<int32_t>("CATALOG_FILTER_SEX", 0); }
void TKVConfig::SetCatalogFilterSex(int32_t value) const { SaveValue("CATALOG_FILTER_SEX", value); }
int32_t TKVConfig::GetCatalogFilterLeads() const { return Read<int32_t>("CATALOG_FILTER_LEADS", 0); }
void TKVConfig::SetCatalogFilterLeads(int32_t value) const { SaveValue("CATALOG_FILTER_LEADS", value); }
std::string TKVConfig::GetCatalogFilterText() const { return Read<std::string>("CATALOG_FILTER_TEXT", ""); }
void TKVConfig::SetCatalogFilterText(const std::string& value) const { SaveValue("CATALOG_FILTER_TEXT", value); }
// Stored verbatim, without the trimming applied to the ECG source and the submaximal level.
std::string TKVConfig::GetExchangeLastFolder() const { return Read<std::string>("EXCHANGE_LAST_FOLDER", ""); }
void TKVConfig::SetExchangeLastFolder(const std::string& value) const { SaveValue("EXCHANGE_LAST_FOLDER", value); }

}  // namespace kv
