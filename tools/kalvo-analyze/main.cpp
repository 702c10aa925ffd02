// kalvo-analyze: runs the workstation's analysis on an ECG file from the command line.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kv_exceptions.h"
#include "kv_types.h"
#include "kv_utils.h"
#include "uBeatScan.h"
#include "uChSSAnalyser.h"
#include "uCorrelator.h"
#include "uMeasureRun.h"
#include "uPhoto.h"
#include "uRecognition.h"

// exam_command.cpp
int RunExam(const std::vector<std::string>& args);

namespace {

// Printed on stdout by --help. Its statements about ranges, defaults and exit statuses describe
// the checks in the Run functions below.
constexpr const char* kUsage =
    "usage: kalvo-analyze beats FILE.csv\n"
    "       kalvo-analyze measure FILE.csv [--start N] [--length N] [--patterns FILE.crr] [--method 0|1]\n"
    "       kalvo-analyze st FILE.csv --reference-start N --start N [--length N] [--table]\n"
    "       kalvo-analyze exam --db LOCATION ID\n"
    "       kalvo-analyze --help\n"
    "\n"
    "beats FILE.csv\n"
    "    Finds the heart beats (R peaks) of a whole 12-lead ECG file.\n"
    "    FILE.csv: one line per sample at 500 samples per second, 12 integer columns separated\n"
    "    by \";\" in the lead order I, II, III, aVR, aVL, aVF, V1-V6, no header (a lead that was\n"
    "    not recorded holds 0).\n"
    "    The file is analysed as a stored examination is: the beat detector runs over all 12\n"
    "    leads in windows of 7500 samples (15 s) starting every 6000 samples (12 s); a final\n"
    "    window shorter than 7500 samples is analysed as it is. Each window contributes the beats\n"
    "    of its own share, from its start + 750 (0 for the first window) up to, not including,\n"
    "    the next window's start + 750 (the end of the file for the last window), so every beat\n"
    "    is printed once. The detector leaves out the first and the last 50 samples of every\n"
    "    window, and a lead holding fewer than three beats in a window takes no part, so beats\n"
    "    within 0.1 s of the file's ends, or in a final window too short for three beats, are\n"
    "    not found.\n"
    "    Output on stdout: one beat per line as its sample index in the file, ascending; lines\n"
    "    beginning with \"#\" carry the summary: samples and duration, beat count, and the heart\n"
    "    rate in beats per minute: the mean over the span from the first to the last beat, and\n"
    "    the lowest and the highest rate of one beat-to-beat interval.\n"
    "\n"
    "measure FILE.csv [--start N] [--length N] [--patterns FILE.crr] [--method 0|1]\n"
    "    Measures one fragment of the file as a snapshot is measured: samples N (--start,\n"
    "    default 0) to N + length - 1 (--length, 1 to 7500, default 7500; cut at the end of the\n"
    "    file). The recorded leads I, III, V1-V6 are filtered with the default filter settings\n"
    "    (baseline 0.8 Hz, mains 50 +/- 1 Hz, smoothing over 12 samples) and II, aVR, aVL, aVF\n"
    "    computed from them; the beats are found over all 12 leads, averaged into one 500-sample\n"
    "    complex per lead (R peak at sample 250) and the waves of every complex recognised.\n"
    "    --patterns FILE.crr: a pattern file of the correlator; a complex nearly identical to a\n"
    "    stored pattern takes the pattern's points.\n"
    "    --method 0|1: how the waves are recognised: 1 (the default, as in the workstation) the\n"
    "    wavelet delineation (quadratic-spline wavelet at several scales, Martinez et al., IEEE\n"
    "    TBME 2004), 0 the older rule-based method; the setting RECOGN_METHOD of the configuration.\n"
    "    Output on stdout: one JSON object {\"ChSS\", \"ChSSMin\", \"ChSSMax\" (beats per minute),\n"
    "    \"Alpha\" (electrical axis, degrees), \"SPS\" (QT of lead II in percent of the beat\n"
    "    interval), \"beats\" (R peak sample indexes in the file),\n"
    "    \"leads\": one {\"name\", \"Points\", \"Measures\"} per lead in the order I, II, III, aVR,\n"
    "    aVL, aVF, V1-V6}. Points: times in seconds from the P onset (from the R peak when no\n"
    "    P wave was found, TCenter = 0), Center (R peak index in the complex), Flags (2 Q, 4 R,\n"
    "    8 S, 16 R', 32 S', 64 T), QRSType, Isoline (sample counts), Lead. Measures: durations in\n"
    "    seconds, amplitudes in tenths of a millivolt (positive upward).\n"
    "\n"
    "st FILE.csv --reference-start N --start N [--length N] [--table]\n"
    "    Compares the ST segment of a fragment with that of a reference fragment of the same\n"
    "    file, as the stress test compares a stage with the rest before the load. Both fragments\n"
    "    (--length samples each, 1 to 7500, default 7500, cut at the end of the file) are\n"
    "    measured as by 'measure' (without patterns). For every lead: the ST level at point J and\n"
    "    at point I of the fragment minus that of the reference, the reference's own levels, and\n"
    "    the alarm state: the shift at J alarms at or above +0.1 mV (if enabled) or at or below\n"
    "    -0.1 mV (if enabled), the shift at I alike; the default alarm settings apply (J alarms\n"
    "    off, I alarms on, 0.1 mV each).\n"
    "    Output on stdout: one JSON object {\"reference\": {\"start\", \"length\", \"ChSS\"},\n"
    "    \"current\": {the same}, \"limits\": {\"JUpper\", \"JLower\", \"IUpper\", \"ILower\" in\n"
    "    tenths of a millivolt, \"JUpEnable\", \"JDownEnable\", \"IUpEnable\", \"IDownEnable\"},\n"
    "    \"leads\": one {\"name\", \"StJ\", \"StI\", \"RefStJ\", \"RefStI\" (tenths of a\n"
    "    millivolt, positive upward), \"alarm\" (1 J, 2 I, 3 both), \"alarmJ\", \"alarmI\"} per\n"
    "    lead}; with --table a text table instead: lead, ST J, ST I, ref J, ref I (tenths of a\n"
    "    millivolt) and the alarm (-, J, I or J+I).\n"
    "    A fragment in which no beats are found cannot be measured: exit status 1.\n"
    "\n"
    "exam --db LOCATION ID\n"
    "    Reads a stored examination from the database at LOCATION: its records, the heart rate\n"
    "    and ST J levels of the stage snapshots, and the rhythm disturbances (searched and\n"
    "    stored with the examination when none are stored yet).\n"
    "\n"
    "Exit status: 0 on success; 1 when the file is missing, unreadable or malformed (a field\n"
    "that is not a 16-bit integer, lines of different lengths, not 12 columns); 2 for a wrong\n"
    "command line. Messages go to stderr.\n";

// Prints the message to stderr and returns 2, the exit status for a wrong command line.
int UsageError(const std::string& message) {
  std::cerr << "kalvo-analyze: " << message << "\n" << "Try 'kalvo-analyze --help'.\n";
  return 2;
}

// Reads a 12-lead CSV file; prints the error and returns false when it cannot be used.
bool LoadRecording(const std::string& fileName, kv::TSmintM& leads) {
  // The error_code overload keeps is_regular_file from throwing, so a filesystem error is reported
  // as "no such file". The checks run in order (exists, readable, parses, has samples, has 12
  // columns), and each failure prints its own message.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    std::cerr << "kalvo-analyze: " << fileName << ": no such file\n";
    return false;
  }
  if (!std::ifstream(fileName).good()) {
    std::cerr << "kalvo-analyze: " << fileName << ": cannot be read\n";
    return false;
  }
  try {
    // false means there is no header line; every line is data.
    leads = kv::ReadCSV(fileName, false);
  } catch (const std::exception& e) {
    std::cerr << "kalvo-analyze: " << e.what() << "\n";
    return false;
  }
  // An empty file reads as an empty matrix without an exception, so it is caught here.
  if (leads.empty() || leads[0].empty()) {
    std::cerr << "kalvo-analyze: " << fileName << ": no samples\n";
    return false;
  }
  if (leads.size() != static_cast<size_t>(kv::kLeadCount12)) {
    std::cerr << "kalvo-analyze: " << fileName << ": " << leads.size() << " columns, expected "
              << kv::kLeadCount12 << "\n";
    return false;
  }
  return true;
}

// A whole decimal number within [low, high].
bool ParseCount(const std::string& text, int low, int high, int& value) {
  // At most nine digits keeps stoi below 999999999, well inside int, so it cannot throw. Allowing
  // digits only rejects signs, spaces and empty text before stoi sees them.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoi(text);
  return value >= low && value <= high;
}

// Options and the file name may come in any order. The recognition method is set globally before
// the recording is loaded and measured; the fragment start must lie inside the file, and a pattern
// file is loaded only when given.
int RunMeasure(const std::vector<std::string>& args) {
  std::string fileName, patterns;
  // kMeasureMaxLength is the default length and also the upper bound that ParseCount enforces for
  // --length (7500 in the usage text).
  int start = 0, length = kv::kMeasureMaxLength, method = 1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // ++i consumes each option's value, so a value beginning with '-' is never taken for an
    // option.
    if (a == "--start" || a == "--length" || a == "--patterns" || a == "--method") {
      if (i + 1 >= args.size()) return UsageError("option '" + a + "' needs a value");
      const std::string& v = args[++i];
      if (a == "--method") {
        if (!ParseCount(v, 0, 1, method)) return UsageError("bad --method '" + v + "' (0 or 1)");
      } else if (a == "--patterns") {
        patterns = v;
      } else if (a == "--start") {
        if (!ParseCount(v, 0, 999999999, start)) return UsageError("bad --start '" + v + "'");
      } else if (!ParseCount(v, 1, kv::kMeasureMaxLength, length)) {
        return UsageError("bad --length '" + v + "' (1 to 7500 samples)");
      }
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else if (fileName.empty()) {
      fileName = a;
    } else {
      return UsageError("'measure' takes exactly one file name");
    }
  }
  if (fileName.empty()) return UsageError("'measure' takes exactly one file name");

  // MeasureFragment reads this global setting, so it has to be assigned before the call below.
  kv::gRecognOptions.Method = method;
  kv::TSmintM leads;
  if (!LoadRecording(fileName, leads)) return 1;
  // A start beyond the samples depends on the file rather than on the syntax, so it exits with 1.
  // A length that runs past the end is left for MeasureFragment to cut.
  if (static_cast<size_t>(start) >= leads[0].size()) {
    std::cerr << "kalvo-analyze: --start " << start << " is beyond the " << leads[0].size()
              << " samples of " << fileName << "\n";
    return 1;
  }
  kv::TCorrelator correlator;
  if (!patterns.empty()) {
    std::error_code ec;
    // An unreadable pattern file is an error. Damaged records only produce a warning, and
    // measuring goes on with the records that loaded.
    if (!std::filesystem::is_regular_file(patterns, ec)) {
      std::cerr << "kalvo-analyze: " << patterns << ": no such file\n";
      return 1;
    }
    try {
      const int skipped = correlator.Load(patterns);
      if (skipped > 0) std::cerr << "kalvo-analyze: " << patterns << ": " << skipped << " damaged records skipped\n";
    } catch (const std::exception& e) {
      std::cerr << "kalvo-analyze: " << patterns << ": " << e.what() << "\n";
      return 1;
    }
  }
  try {
    // A null correlator turns pattern matching off when no pattern file was given.
    const kv::TMeasureResult r = kv::MeasureFragment(leads, start, length, patterns.empty() ? nullptr : &correlator);
    std::cout << kv::MeasureResultToJson(r) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "kalvo-analyze: " << fileName << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int RunSt(const std::vector<std::string>& args) {
  std::string fileName;
  // -1 marks a start that was not given, because ParseCount stores only values of 0 or more.
  int start = -1, referenceStart = -1, length = kv::kMeasureMaxLength;
  bool table = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--start" || a == "--reference-start" || a == "--length") {
      if (i + 1 >= args.size()) return UsageError("option '" + a + "' needs a value");
      const std::string& v = args[++i];
      if (a == "--length") {
        if (!ParseCount(v, 1, kv::kMeasureMaxLength, length))
          return UsageError("bad --length '" + v + "' (1 to 7500 samples)");
      } else if (!ParseCount(v, 0, 999999999, a == "--start" ? start : referenceStart)) {
        return UsageError("bad " + a + " '" + v + "'");
      }
    } else if (a == "--table") {
      table = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else if (fileName.empty()) {
      fileName = a;
    } else {
      return UsageError("'st' takes exactly one file name");
    }
  }
  if (fileName.empty()) return UsageError("'st' takes exactly one file name");
  if (referenceStart < 0) return UsageError("'st' needs --reference-start N");
  if (start < 0) return UsageError("'st' needs --start N");

  kv::TSmintM leads;
  if (!LoadRecording(fileName, leads)) return 1;
  // The reference start is checked first, so when both are out of range only the reference is
  // reported.
  for (const auto& [name, value] : {std::pair{"--reference-start", referenceStart}, std::pair{"--start", start}}) {
    if (static_cast<size_t>(value) >= leads[0].size()) {
      std::cerr << "kalvo-analyze: " << name << " " << value << " is beyond the " << leads[0].size()
                << " samples of " << fileName << "\n";
      return 1;
    }
  }
  try {
    // Both fragments are measured without patterns, using the same length.
    const kv::TMeasureResult ref = kv::MeasureFragment(leads, referenceStart, length, nullptr);
    const kv::TMeasureResult cur = kv::MeasureFragment(leads, start, length, nullptr);
    for (const auto& [what, r] : {std::pair{"reference fragment", &ref}, std::pair{"fragment", &cur}}) {
      // A fragment with no beats leaves its photo uncalculated. For example, Start 1000 with
      // Length 7500 is reported as samples 1000 to 8499.
      if (!r->Photo->IsCalculated()) {
        std::cerr << "kalvo-analyze: " << fileName << ": no beats in the " << what << " (samples "
                  << r->Start << " to " << r->Start + r->Length - 1 << ")\n";
        return 1;
      }
    }
    // Default construction gives the configuration's default alarm settings.
    const kv::TSTAlarmOpts opts;  // the defaults of the configuration
    if (!table) {
      std::cout << kv::StComparisonToJson(ref, cur, opts) << "\n";
      return 0;
    }
    std::printf("%-5s %7s %7s %7s %7s  %s\n", "lead", "ST J", "ST I", "ref J", "ref I", "alarm");
    const kv::TEcgNature nature = cur.Photo->GetNature();
    for (int i = 0; i < nature.LeadCount; ++i) {
      // Passing the reference photo gives the current fragment's shift against the reference. A
      // null reference gives the reference's own levels.
      const kv::TSTProperty st = cur.Photo->GetSTProperty(ref.Photo.get(), i);
      const kv::TSTProperty own = ref.Photo->GetSTProperty(nullptr, i);
      // The state uses bit 1 for J and bit 2 for I. Masking with 3 keeps the index within the four
      // entries of kStates.
      const int state = cur.Photo->GetAlarmState(ref.Photo.get(), i, true, opts);
      static const char* const kStates[] = {"-", "J", "I", "J+I"};
      std::printf("%-5s %7.1f %7.1f %7.1f %7.1f  %s\n", nature.LeadNames[static_cast<size_t>(i)].c_str(),
                  static_cast<double>(st.StJ), static_cast<double>(st.StI), static_cast<double>(own.StJ),
                  static_cast<double>(own.StI), kStates[state & 3]);
    }
  } catch (const std::exception& e) {
    std::cerr << "kalvo-analyze: " << fileName << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Performs the same file checks as LoadRecording, with the same messages and exit status 1, before
// analysing the whole file.
int RunBeats(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    std::cerr << "kalvo-analyze: " << fileName << ": no such file\n";
    return 1;
  }
  if (!std::ifstream(fileName).good()) {
    std::cerr << "kalvo-analyze: " << fileName << ": cannot be read\n";
    return 1;
  }
  kv::TSmintM leads;
  try {
    leads = kv::ReadCSV(fileName, false);
  } catch (const std::exception& e) {
    std::cerr << "kalvo-analyze: " << e.what() << "\n";  // the message names the file and line
    return 1;
  }
  if (leads.empty() || leads[0].empty()) {
    std::cerr << "kalvo-analyze: " << fileName << ": no samples\n";
    return 1;
  }
  if (leads.size() != static_cast<size_t>(kv::kLeadCount12)) {
    std::cerr << "kalvo-analyze: " << fileName << ": " << leads.size() << " columns, expected "
              << kv::kLeadCount12 << "\n";
    return 1;
  }

  // Count must match RPos before AnalyseChSSMinMaxDistance fills ChSSMin and ChSSMax from the
  // beat-to-beat intervals.
  kv::TChSSRec rec;
  rec.RPos = kv::FindBeatsInRecording(leads);
  rec.Count = static_cast<int32_t>(rec.RPos.size());
  kv::TChSSAnalyser::AnalyseChSSMinMaxDistance(rec);

  const size_t samples = leads[0].size();
  std::printf("# file: %s\n", fileName.c_str());
  std::printf("# samples: %zu (%.3f s)\n", samples, static_cast<double>(samples) / kv::kSamplesPerSecond);
  std::printf("# beats: %d\n", rec.Count);
  // The mean rate over the span of the beats; the robust average of the analyser is made for
  // 15 s windows and is pulled far off by the many distinct rate levels of a long recording.
  int meanRate = 0;
  // The rate is 60 s times 500 samples/s, times the number of intervals, divided by the span in
  // samples. For example, 11 beats spread over 5000 samples give 30000*10/5000 = 60 bpm. The guard
  // needs two beats and a positive span so the division is never by zero.
  if (rec.Count > 1 && rec.RPos.back() > rec.RPos.front())
    meanRate = static_cast<int>(std::nearbyint(30000.0 * (rec.Count - 1) / (rec.RPos.back() - rec.RPos.front())));
  std::printf("# heart rate: %d bpm (beat-to-beat min %d, max %d)\n", meanRate, rec.ChSSMin, rec.ChSSMax);
  for (const int32_t pos : rec.RPos) std::printf("%d\n", pos);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("missing command");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (args[0] == "beats") {
    // The argument count for beats is checked here because RunBeats takes only the file name. The
    // other commands receive the whole list and parse it from index 1 themselves.
    if (args.size() != 2) return UsageError("'beats' takes exactly one file name");
    return RunBeats(args[1]);
  }
  if (args[0] == "measure") return RunMeasure(args);
  if (args[0] == "st") return RunSt(args);
  if (args[0] == "exam") return RunExam(args);
  // Any other first word, including an option other than the help flags, is a usage error with
  // status 2.
  return UsageError("unknown command '" + args[0] + "'");
}
