#pragma once
// The values the settings window edits, filled from the configuration and copied back into it.
// The window shows and edits these; only CopyToConfig changes the configuration.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kv_config.h"

namespace kv {

struct TOptionsData {
  // "Фильтрация": the low-frequency cut-off as a step of 0.1 Hz (3..50).
  bool FilterUseLF = true;
  int FilterLFStep = 8;
  bool FilterUse50Hz = true;
  int FilterVal50Hz = 50;     // 45..55
  int FilterVal50HzDif = 1;   // 1..5
  bool FilterUseMidl = true;
  int FilterValMidl = 12;     // 6..20
  bool Metrological = false;  // the opposite of FilterUse
  int RecognMethod = 1;       // 1 the wavelet delineation, 0 the rule-based method

  // "Цветовые предпочтения", in list order (see ColorNames).
  std::array<TColor, 9> Colors{};

  // "Тревога": the ST thresholds as the texts typed (mV), the pressures in mmHg.
  std::string AlarmStTop, AlarmStDown, AlarmStShift;
  int AlarmMaxPressureA = 250;  // 100..270
  int AlarmMaxPressureB = 120;  // 70..150
  int AlarmDownPressure = 20;   // 10..40

  // "Управление обследованием".
  std::string Owner;  // lines separated by "\n"
  bool EnableWorkloadAfterPause = false, EnableSysPrintDlg = false, ShowLeadSelectForm = true,
       StopWorkloadAtAlarmChSS = true, UseSolidReportGrid = true;
  // The amplitude correction as stored (a fraction); AmplEntry is the chosen entry of
  // AmplScaleEntries(), or -1 while the stored value is kept.
  double DeviceAmplScale = 0;
  int AmplEntry = -1;

  // The groups of the default buttons.
  void LoadFiltration(const TKVConfig& cfg);
  void LoadColors(const TKVConfig& cfg);
  void LoadAlarms(const TKVConfig& cfg);
  void LoadEcgControl(const TKVConfig& cfg);
  void LoadAll(const TKVConfig& cfg);

  // A default button: the group's defaults of the configuration (TKVConfig's default operations)
  // into these values only; the configuration itself changes on CopyToConfig.
  enum TDefaults { dfFiltration, dfColors, dfAlarms, dfEcgControl };
  void LoadDefaults(TDefaults group, const TKVConfig& cfg);

  // Copies every value into the configuration's fields and keys (not Save). An ST text that is
  // not a decimal number raises EConvertError before anything is changed.
  void CopyToConfig(TKVConfig& cfg) const;
};

// The nine colour entries of the list, in list order.
const std::vector<std::string>& ColorNames();
TColor* ColorField(TKVConfig& cfg, int index);
const TColor* ColorField(const TKVConfig& cfg, int index);

// The 2001 amplitude correction entries "-10.00 %" .. "10.00 %" in steps of 0.01 %.
const std::vector<std::string>& AmplScaleEntries();
// The entry of a stored correction; -1 when it is not on the 0.01 % grid of the list.
int AmplScaleEntry(double scale);
// The correction of an entry (its percentage / 100).
double AmplScaleOfEntry(int entry);
// The text that shows a correction that has no entry, e.g. "1.2345 %".
std::string AmplScaleText(double scale);

// The report header: at most two lines, the rest dropped.
std::string KeepTwoLines(const std::string& text);
// A threshold for its text field ("0.1"), and back; ParseDecimal accepts "." and "," as the
// separator and raises EConvertError for anything else.
std::string DecimalText(double value);
double ParseDecimal(const std::string& text);

}  // namespace kv
