/*
 * Converts between the configuration and the values the settings window edits. TOptionsData loads
 * groups of fields, resets one group from TKVConfig's defaults applied to a copy, and writes
 * everything back with CopyToConfig. Helpers map the nine colour entries to configuration fields
 * by index and translate amplitude corrections to and from a list in 0.01 % steps. Others
 * normalise the line breaks of the owner header and turn ST thresholds into text and back. The
 * index order of ColorNames and ColorField must match.
 */
#include "uOptionsData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kv_exceptions.h"
#include "kv_format.h"

namespace kv {
namespace {

// Entry i stands for (i - 1000) hundredths of a percent: entry 0 is -10.00 %, 1000 is 0 and 2000
// is 10.00 %.
constexpr int kAmplEntries = 2001;  // -10.00 % .. 10.00 %

std::string Normalized(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF and a lone CR both become LF; skipping the index keeps a CR LF pair from giving two
    // breaks.
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

const std::vector<std::string>& ColorNames() {
  static const std::vector<std::string> names{
      "Фон под ЭКГ",          "1 мм сетка на ЭКГ",     "5 мм сетка на ЭКГ",
      "Исходная ЭКГ",         "Текущая ЭКГ",           "Названия ЭКГ отведений",
      "Величина смещения ST-сегмента", "Фон смещения ST-сегмента", "Тревога"};
  return names;
}

const TColor* ColorField(const TKVConfig& cfg, int index) {
  // The const overload reuses the mutable one and only hands the pointer back as const.
  return ColorField(const_cast<TKVConfig&>(cfg), index);
}

TColor* ColorField(TKVConfig& cfg, int index) {
  TColor* fields[] = {&cfg.EcgBackColor,      &cfg.Grid1mmColor,    &cfg.Grid5mmColor,
                      &cfg.FirstMedianeColor, &cfg.CurrMedianeColor, &cfg.LeadNameColor,
                      &cfg.StValueColor,      &cfg.StBackColor,     &cfg.AlarmColor};
  // Indices outside 0..8 give nullptr; LoadColors and CopyToConfig only use 0..8.
  return index >= 0 && index < 9 ? fields[index] : nullptr;
}

const std::vector<std::string>& AmplScaleEntries() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    list.reserve(kAmplEntries);
    // For example, i = 1234 gives "2.34 %".
    for (int i = 0; i < kAmplEntries; ++i) list.push_back(Format("%2.2f %%", (i - 1000) / 100.0));
    return list;
  }();
  return entries;
}

int AmplScaleEntry(double scale) {
  // A stored 0.0123 gives 123 hundredths of a percent, so entry 1123. A value more than 1e-6 off
  // the grid, or beyond ±10 %, gives -1.
  const double hundredths = scale * 10000.0;  // of a percent
  const double nearest = std::round(hundredths);
  if (!std::isfinite(hundredths) || std::fabs(hundredths - nearest) > 1e-6 || std::fabs(nearest) > 1000) return -1;
  return static_cast<int>(nearest) + 1000;
}

// The inverse of AmplScaleEntry: entry 1123 gives 123 / 10000 = 0.0123.
double AmplScaleOfEntry(int entry) { return (entry - 1000) / 10000.0; }

std::string AmplScaleText(double scale) {
  char buf[64];
  // %.6g keeps up to six significant digits, so 0.012345 shows as "1.2345 %".
  std::snprintf(buf, sizeof buf, "%.6g %%", scale * 100.0);
  return buf;
}

std::string KeepTwoLines(const std::string& text) {
  const std::string t = Normalized(text);
  const size_t first = t.find('\n');
  if (first == std::string::npos) return t;
  const size_t second = t.find('\n', first + 1);
  // Cuts before the second line break; a text with one break or none comes back whole, only
  // normalised.
  return second == std::string::npos ? t : t.substr(0, second);
}

std::string DecimalText(double value) {
  char buf[64];
  // %.15g shows a stored 0.1 as "0.1" rather than its longer binary expansion.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

double ParseDecimal(const std::string& text) {
  std::string t = text;
  for (char& c : t)
    if (c == ',') c = '.';
  // Only spaces and tabs are trimmed, and a blank text is refused.
  const size_t b = t.find_first_not_of(" \t");
  const size_t e = t.find_last_not_of(" \t");
  if (b == std::string::npos) throw EConvertError(Format("Значение '%s' не является числом", text.c_str()));
  t = t.substr(b, e - b + 1);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be read. The x/X/n/N check refuses the hexadecimal, inf and nan
  // spellings that strtod accepts.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v) || t.find_first_of("xXnN") != std::string::npos)
    throw EConvertError(Format("Значение '%s' не является числом", text.c_str()));
  return v;
}

void TOptionsData::LoadFiltration(const TKVConfig& cfg) {
  FilterUseLF = cfg.FilterUseLF;
  // The cut-off in Hz becomes whole 0.1 Hz steps: 0.8 gives step 8, which CopyToConfig turns back
  // into 8 / 10.0.
  FilterLFStep = static_cast<int>(std::lround(cfg.FilterValLF * 10));
  FilterUse50Hz = cfg.FilterUse50Hz;
  FilterVal50Hz = cfg.FilterVal50Hz;
  FilterVal50HzDif = cfg.FilterVal50HzDif;
  FilterUseMidl = cfg.FilterUseMidl;
  FilterValMidl = cfg.FilterValMidl;
  Metrological = !cfg.FilterUse;
  RecognMethod = cfg.RecognMethod;
}

void TOptionsData::LoadColors(const TKVConfig& cfg) {
  for (int i = 0; i < 9; ++i) Colors[i] = *ColorField(cfg, i);
}

void TOptionsData::LoadAlarms(const TKVConfig& cfg) {
  AlarmStTop = DecimalText(cfg.AlarmStTop);
  AlarmStDown = DecimalText(cfg.AlarmStDown);
  AlarmStShift = DecimalText(cfg.AlarmStShift);
  AlarmMaxPressureA = cfg.AlarmMaxPressureA;
  AlarmMaxPressureB = cfg.AlarmMaxPressureB;
  AlarmDownPressure = cfg.AlarmDownPressure;
}

void TOptionsData::LoadEcgControl(const TKVConfig& cfg) {
  EnableWorkloadAfterPause = cfg.EnableWorkloadAfterPause;
  EnableSysPrintDlg = cfg.EnableSysPrintDlg;
  ShowLeadSelectForm = cfg.ShowLeadSelectForm;
  StopWorkloadAtAlarmChSS = cfg.StopWorkloadAtAlarmChSS;
  DeviceAmplScale = cfg.DeviceAmplScale;
  // Derived from the stored scale; -1 when that scale is off the list's grid.
  AmplEntry = AmplScaleEntry(DeviceAmplScale);
}

void TOptionsData::LoadAll(const TKVConfig& cfg) {
  LoadFiltration(cfg);
  LoadColors(cfg);
  LoadAlarms(cfg);
  LoadEcgControl(cfg);
  // Line breaks are normalised to LF, the separator the edited text uses.
  Owner = Normalized(cfg.GetOwner());
  UseSolidReportGrid = cfg.GetUseSolidReportGrid();
}

void TOptionsData::LoadDefaults(TDefaults group, const TKVConfig& cfg) {
  TKVConfig defaults = cfg;  // the fields only: the default operations do not write the file
  switch (group) {
    case dfFiltration:
      defaults.SetDefaultFiltration();
      LoadFiltration(defaults);
      break;
    case dfColors:
      defaults.SetDefaultColors();
      LoadColors(defaults);
      break;
    case dfAlarms:
      defaults.SetDefaultAlarmOpts();
      LoadAlarms(defaults);
      break;
    case dfEcgControl:
      defaults.SetDefaultEcgControlOpts();
      LoadEcgControl(defaults);
      break;
  }
}

void TOptionsData::CopyToConfig(TKVConfig& cfg) const {
  // Parsed first: a bad text leaves the configuration as it was.
  const double stTop = ParseDecimal(AlarmStTop);
  const double stDown = ParseDecimal(AlarmStDown);
  const double stShift = ParseDecimal(AlarmStShift);

  cfg.FilterUseLF = FilterUseLF;
  cfg.FilterValLF = FilterLFStep / 10.0;
  cfg.FilterUse50Hz = FilterUse50Hz;
  cfg.FilterVal50Hz = FilterVal50Hz;
  cfg.FilterVal50HzDif = FilterVal50HzDif;
  cfg.FilterUseMidl = FilterUseMidl;
  cfg.FilterValMidl = FilterValMidl;
  cfg.FilterUse = !Metrological;
  // Any RecognMethod other than 0 is stored as 1.
  cfg.RecognMethod = RecognMethod == 0 ? 0 : 1;
  for (int i = 0; i < 9; ++i) *ColorField(cfg, i) = Colors[i];
  cfg.AlarmStTop = stTop;
  cfg.AlarmStDown = stDown;
  cfg.AlarmStShift = stShift;
  cfg.AlarmMaxPressureA = AlarmMaxPressureA;
  cfg.AlarmMaxPressureB = AlarmMaxPressureB;
  cfg.AlarmDownPressure = AlarmDownPressure;
  cfg.EnableWorkloadAfterPause = EnableWorkloadAfterPause;
  cfg.EnableSysPrintDlg = EnableSysPrintDlg;
  cfg.ShowLeadSelectForm = ShowLeadSelectForm;
  cfg.StopWorkloadAtAlarmChSS = StopWorkloadAtAlarmChSS;
  // While AmplEntry is -1 the stored scale is written back unchanged, so an off-grid value
  // survives a dialog where it was not touched.
  cfg.DeviceAmplScale = AmplEntry >= 0 ? AmplScaleOfEntry(AmplEntry) : DeviceAmplScale;
  cfg.SetOwner(KeepTwoLines(Owner));
  cfg.SetUseSolidReportGrid(UseSolidReportGrid);
}

}  // namespace kv
