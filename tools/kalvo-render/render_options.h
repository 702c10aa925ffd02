/*
 * Declares kalvo-render's usage text and its parsed options, whose default values are what the
 * commands use when an option is absent.
 */
#pragma once
// Command line of kalvo-render.
#include <string>

namespace kv::render_tool {

inline constexpr const char* kUsage =
    "usage: kalvo-render grid [--dpi N] [--size WxH] [--grid 1mm|5mm|off] [--heavy] -o OUT.png\n"
    "       kalvo-render strip FILE.csv | --db LOCATION --exam ID [--at SECONDS] [--speed 5|25|50]\n"
    "                    [--ampl 5|10|20|60] [--dpi N] [--size WxH] [--leads GROUP] -o OUT.png\n"
    "       kalvo-render complexes FILE.csv [--at SECONDS] [--ref-at SECONDS] [--lead N] [--dpi N]\n"
    "                    [--size WxH] -o OUT.png\n"
    "       kalvo-render trends --db LOCATION --exam ID [--size WxH] -o OUT.png\n"
    "Draws at true paper size for the resolution given (dots per inch) and prints the geometry used.\n"
    "GROUP: 0 I-III, 1 aVR-aVF, 2 V1-V3, 3 V4-V6, 4 II V2 V5, 5 all leads.\n";

struct TOptions {
  bool Help = false;
  std::string Command;
  std::string File;
  std::string Db;
  // -1 means no examination was given; ParseOptions refuses negative values from the user.
  int Exam = -1;
  double At = 0;
  std::string AtText = "0";
  // -1 means no reference fragment, so the initial snapshot is left unset.
  double RefAt = -1;
  int Speed = 25;
  int Ampl = 10;
  double Dpi = 96;
  int Width = 1000, Height = 600;
  int Leads = 5;
  // -1 leaves the complex lead unchanged: TImageSetup::Apply sets it only for 0 or more.
  int Lead = -1;
  std::string Grid = "1mm";
  bool Heavy = false;
  std::string Out;
};

// Throws std::invalid_argument with the message for the user.
TOptions ParseOptions(int argc, char** argv);

}  // namespace kv::render_tool
