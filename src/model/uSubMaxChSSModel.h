#pragma once
// Maximal heart rate by age and sex (ages 20 to 70), and the patient's threshold (submaximal)
// heart rate derived from it at the configured level.
#include <string>

namespace kv {

class TSubMaxChSSModel {
 public:
  // Beats per minute, one decimal; ages outside 20..70 take the nearest end of the table.
  static double Get(int age, bool male);
  // The level of a text such as "75 %": its first three characters, trimmed, as an integer (75 when
  // that fails).
  static int LevelPercent(const std::string& levelText);
  // Get(age, male) x level / 100, rounded to the nearest integer (halves to even).
  static int Threshold(int age, bool male, const std::string& levelText);
};

}  // namespace kv
