#pragma once
// The workstation's configuration: one INI file beside the program, section "OPTIONS".
//
// Settings used in inner loops (colours, alarm thresholds, filters, examination control) are
// public fields loaded by ReLoad and written back by Save; they are changed only on the
// user-interface thread. Every other key has a getter and a setter that go to the file on each
// call and may be used from any thread.
#include <cstdint>
#include <string>

#include "kv_extinifile.h"
#include "kv_filteropts.h"

namespace kv {

// A colour as stored: 0x00BBGGRR.
using TColor = int32_t;

class TKVConfig : public TExtIniFile {
public:
  // An empty name means the default file. Loads the fields (ReLoad).
  explicit TKVConfig(const std::string& fileName = {});

  // Colours (SetDefaultColors).
  TColor EcgBackColor = 0, Grid1mmColor = 0, Grid5mmColor = 0, LeadNameColor = 0, StValueColor = 0,
         StBackColor = 0, FirstMedianeColor = 0, CurrMedianeColor = 0, AlarmColor = 0;
  // Alarms (SetDefaultAlarmOpts). Thresholds in mV, pressures in mmHg.
  bool AlarmStJUpEnable = false, AlarmStJDownEnable = false, AlarmStIUpEnable = false, AlarmStIDownEnable = false;
  double AlarmStTop = 0, AlarmStDown = 0, AlarmStShift = 0;
  int32_t AlarmMaxPressureA = 0, AlarmMaxPressureB = 0, AlarmDownPressure = 0;
  bool AlarmSpeed = false;
  // Filters (SetDefaultFiltration).
  bool FilterUse = false, FilterUseLF = false, FilterUse50Hz = false, FilterUseMidl = false;
  double FilterValLF = 0;  // Hz
  int32_t FilterVal50Hz = 0, FilterVal50HzDif = 0, FilterValMidl = 0;
  // Wave recognition of the averaged complexes ("RECOGN_METHOD", with the filters): 1 the wavelet
  // delineation (the default: its boundaries are the closer to cardiologists' on annotated
  // recordings), 0 the older rule-based method; any other stored value reads as the default.
  int32_t RecognMethod = 1;
  // Display switches without a default group.
  bool ShowStPointJ = false, UseRelativeStAnalysis = false, AutoHideChSSFrame = false;
  // Examination control (SetDefaultEcgControlOpts).
  bool EnableWorkloadAfterPause = false, EnableSysPrintDlg = false, ShowLeadSelectForm = false;
  double DeviceAmplScale = 0;  // fraction, -0.1..0.1
  bool StopWorkloadAtAlarmChSS = false;

  // Sets every field to its default, then reads the file.
  void ReLoad();
  // Writes the fields back (the ST alarm switches, the grid switches, "SHOW_ST_POINT_J" and
  // "USE_RELATIVE_ST_ANALYSIS" are not written).
  void Save() const;
  // Set the fields of one group to their defaults without writing the file.
  void SetDefaultColors();
  void SetDefaultFiltration();
  void SetDefaultAlarmOpts();
  void SetDefaultEcgControlOpts();

  void PrepareFilterOpts(TFilterOpts& opts) const;
  // Millivolts of one sample count: 0.00499 * (1 + DeviceAmplScale).
  double GetDeviceAmplScale() const;

  // Grid switches: the setters write the key only when the value changes.
  bool GetShow5mmEcgGrid() const { return FShow5mmEcgGrid; }
  void SetShow5mmEcgGrid(bool value);
  bool GetShow1mmEcgGrid() const { return FShow1mmEcgGrid; }
  void SetShow1mmEcgGrid(bool value);

  // Keys read and written on each call.
  std::string GetConnString() const;
  void SetConnString(const std::string& value) const;
  std::string GetEcgSource() const;  // trimmed and upper-cased
  void SetEcgSource(const std::string& value) const;
  std::string GetEcgPortName() const;
  void SetEcgPortName(const std::string& value) const;
  // Password text the serial electrocardiograph must answer (16 decimal digits).
  std::string GetEcgSerialPassword() const;
  void SetEcgSerialPassword(const std::string& value) const;
  static constexpr const char* kDefaultEcgSerialPassword = "4729105836271940";
  // Password of the database administrator (SYSDBA): the default user of a connection string, and
  // what database creation and the database services log in with.
  std::string GetDbDefaultPassword() const;
  void SetDbDefaultPassword(const std::string& value) const;
  static constexpr const char* kDefaultDbPassword = "quilbrown";
  // Key text the stored database password is enciphered with (see kv_protect_utils.h). Changing it
  // makes the passwords stored so far unreadable: their connections fall back to the default password.
  std::string GetDbCipherKey() const;
  void SetDbCipherKey(const std::string& value) const;
  static constexpr const char* kDefaultDbCipherKey = "7D31F0C2-96AE-4B17-8E4C-52A9C06B13F8";
  int32_t GetEcgDuration() const;  // s
  int32_t GetBicDeviceType() const;
  void SetBicDeviceType(int32_t value) const;
  std::string GetBicPortName() const;
  void SetBicPortName(const std::string& value) const;
  int32_t GetLastProgramId() const;
  void SetLastProgramId(int32_t value) const;
  std::string GetSubMaxChSSLevel() const;  // trimmed
  void SetSubMaxChSSLevel(const std::string& value) const;
  std::string GetLastDoctorName() const;
  void SetLastDoctorName(const std::string& value) const;
  bool GetLastSelNature() const;  // true: Nehb leads
  void SetLastSelNature(bool value) const;
  // Line breaks (CR LF, CR or LF) are stored as "#13" and read back as CR LF.
  std::string GetOwner() const;
  void SetOwner(const std::string& value) const;
  // Stored as upper-case hexadecimal of the Windows-1251 text; an empty value reads as the
  // default text, a pair that is not hexadecimal raises EConvertError.
  std::string GetBicFinishReasons() const;
  void SetBicFinishReasons(const std::string& value) const;
  std::string GetBicConclusionMetadata() const;
  void SetBicConclusionMetadata(const std::string& value) const;
  static std::string GetDefaultBicFinishReasons();
  static std::string GetDefaultBicConclusionMetadata();

  int32_t GetEcgAmpl() const;  // mm/mV
  void SetEcgAmpl(int32_t value) const;
  int32_t GetBEcgAmpl() const;
  void SetBEcgAmpl(int32_t value) const;
  int32_t GetEcgSpeed() const;  // mm/s
  void SetEcgSpeed(int32_t value) const;
  int32_t GetBEcgSpeed() const;
  void SetBEcgSpeed(int32_t value) const;
  bool GetMEnabled() const;
  void SetMEnabled(bool value) const;
  bool GetEcgEnabled() const;
  void SetEcgEnabled(bool value) const;
  bool GetCEnabled() const;
  void SetCEnabled(bool value) const;
  bool GetEcgNavigator() const;
  void SetEcgNavigator(bool value) const;
  bool GetEcgRhythms() const;
  void SetEcgRhythms(bool value) const;
  bool GetChSSSoundEnabled() const;
  void SetChSSSoundEnabled(bool value) const;
  bool GetServSoundEnabled() const;
  void SetServSoundEnabled(bool value) const;
  bool GetUseRelativeMPickView() const;
  void SetUseRelativeMPickView(bool value) const;
  bool GetShowMormilizeBtn() const;
  void SetLastExamLockState(bool value) const;
  int32_t GetCompressionLevel() const;  // 0..3
  bool GetUseSolidReportGrid() const;
  void SetUseSolidReportGrid(bool value) const;
  int32_t GetBEcgReportAmpl() const;
  void SetBEcgReportAmpl(int32_t value) const;
  int32_t GetBEcgReportSpeed() const;
  void SetBEcgReportSpeed(int32_t value) const;
  bool GetBEcgReportEnableTrends() const;
  void SetBEcgReportEnableTrends(bool value) const;
  bool GetBEcgReportEnableTrendMarkers() const;
  void SetBEcgReportEnableTrendMarkers(bool value) const;
  bool GetBEcgReportEnableMPicks() const;
  void SetBReportEnableMPicks(bool value) const;
  bool GatBEcgReportEnableIschemiaTable() const;
  void SetBEcgReportEnableIschemiaTable(bool value) const;
  bool GatBEcgReportEnableIschemiaTableColoring() const;
  void SetBEcgReportEnableIschemiaTableColoring(bool value) const;
  float GetBEcgReportHeightScale() const;
  // Folder of the PDF files printed reports become when no printer is installed; empty: the default.
  std::string GetReportPdfFolder() const;
  void SetReportPdfFolder(const std::string& value) const;

  // Keys of the log, the live window, the trends panel and the catalog.
  std::string GetAcceptMsgLevel() const;  // lowest logged severity; never written
  int32_t GetLastSelPowerTab() const;
  void SetLastSelPowerTab(int32_t value) const;
  bool GetChSSFrameShowHRTrend() const;
  void SetChSSFrameShowHRTrend(bool value) const;
  bool GetChSSFrameShowBPTrend() const;
  void SetChSSFrameShowBPTrend(bool value) const;
  bool GetChSSFrameShowPowerTrend() const;
  void SetChSSFrameShowPowerTrend(bool value) const;
  bool GetChSSFrameShowMarkers() const;
  void SetChSSFrameShowMarkers(bool value) const;
  bool GetChSSFrameShowRhythms() const;
  void SetChSSFrameShowRhythms(bool value) const;
  int32_t GetCatalogFilterExamType() const;  // 0 resting ECG, 1 stress test
  void SetCatalogFilterExamType(int32_t value) const;
  int32_t GetCatalogFilterSex() const;  // 0 male, 1 female
  void SetCatalogFilterSex(int32_t value) const;
  int32_t GetCatalogFilterLeads() const;  // 0 twelve leads, 1 Nehb
  void SetCatalogFilterLeads(int32_t value) const;
  std::string GetCatalogFilterText() const;
  void SetCatalogFilterText(const std::string& value) const;
  // The folder the catalog last exported to or imported from; empty until then.
  std::string GetExchangeLastFolder() const;
  void SetExchangeLastFolder(const std::string& value) const;

private:
  template <class T>
  T Read(const char* key, T def) const {
    ReadValue(key, def);
    return def;
  }
  std::string ReadHexList(const char* key, const std::string& def) const;
  void SaveHexList(const char* key, const std::string& value) const;

  bool FShow5mmEcgGrid = true, FShow1mmEcgGrid = true;
};

// The program's configuration: created by the start-up code, nullptr before and after.
extern TKVConfig* gKVConfig;

}  // namespace kv
