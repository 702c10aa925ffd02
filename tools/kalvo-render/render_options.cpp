/*
 * Turns kalvo-render's argument list into a TOptions. The first argument is the command; options
 * follow one by one, each value is taken from the next argument and range-checked on the spot, and
 * the combinations each command needs are checked after the loop. Number and Whole do all numeric
 * parsing: Number needs the whole text to be one finite number, and Whole also needs an integral
 * value no larger than a million either way. Every failure throws std::invalid_argument whose text
 * is meant for the user.
 */
#include "render_options.h"

#include <cmath>
#include <stdexcept>

namespace kv::render_tool {

namespace {

// std::stod skips leading blanks and reads forms such as "1e2"; requiring used to equal the text
// length rejects trailing text such as "96dpi". A failed or out-of-range conversion is folded into
// used = 0, and "inf" or "nan" parse but fail the isfinite test.
double Number(const std::string& name, const std::string& text) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(v)) throw std::invalid_argument("bad " + name + " '" + text + "'");
  return v;
}

// "25.0" is accepted as 25 but "2.5" is refused; the bound of a million keeps the cast inside int.
int Whole(const std::string& name, const std::string& text) {
  const double v = Number(name, text);
  if (v != std::floor(v) || std::fabs(v) > 1e6) throw std::invalid_argument("bad " + name + " '" + text + "'");
  return static_cast<int>(v);
}

}  // namespace

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  if (argc < 2) throw std::invalid_argument("a command is needed: grid, strip, complexes or trends\n" + std::string(kUsage));
  o.Command = argv[1];
  if (o.Command == "--help" || o.Command == "-h") {
    o.Help = true;
    return o;
  }
  if (o.Command != "grid" && o.Command != "strip" && o.Command != "complexes" &&
      o.Command != "trends")
    throw std::invalid_argument("unknown command '" + o.Command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value so the loop does not read it again as an option; an option given last
    // has no value and throws.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument("'" + a + "' needs a value");
      return argv[++i];
    };
    if (a == "--help") {
      o.Help = true;
    } else if (a == "--heavy") {
      o.Heavy = true;
    } else if (a == "-o") {
      o.Out = value();
    } else if (a == "--db") {
      o.Db = value();
    } else if (a == "--exam") {
      // Whole lets negatives through, so the sign is checked here; the default of -1 stands for
      // "not given".
      o.Exam = Whole(a, value());
      if (o.Exam < 0) throw std::invalid_argument("bad --exam '" + std::to_string(o.Exam) + "'");
    } else if (a == "--at") {
      // The raw text is kept so that an error about --at can quote what the user typed.
      o.AtText = value();
      o.At = Number(a, o.AtText);
      if (o.At < 0) throw std::invalid_argument("bad --at '" + o.AtText + "'");
    } else if (a == "--ref-at") {
      const std::string t = value();
      // Only values given by the user can be zero or more, so the default -1 still means no
      // reference fragment.
      o.RefAt = Number(a, t);
      if (o.RefAt < 0) throw std::invalid_argument("bad --ref-at '" + t + "'");
    } else if (a == "--speed") {
      const std::string t = value();
      o.Speed = Whole(a, t);
      if (o.Speed != 5 && o.Speed != 25 && o.Speed != 50) throw std::invalid_argument("bad --speed '" + t + "': 5, 25 or 50");
    } else if (a == "--ampl") {
      const std::string t = value();
      o.Ampl = Whole(a, t);
      if (o.Ampl != 5 && o.Ampl != 10 && o.Ampl != 20 && o.Ampl != 60)
        throw std::invalid_argument("bad --ampl '" + t + "': 5, 10, 20 or 60");
    } else if (a == "--dpi") {
      const std::string t = value();
      o.Dpi = Number(a, t);
      if (o.Dpi < 10 || o.Dpi > 2400) throw std::invalid_argument("bad --dpi '" + t + "': 10 to 2400");
    } else if (a == "--size") {
      const std::string t = value();
      // Splits at the first 'x': "800x600" gives 800 and 600, while in "800x600x2" the height text
      // "600x2" fails Number.
      const size_t x = t.find('x');
      if (x == std::string::npos) throw std::invalid_argument("bad --size '" + t + "': WIDTHxHEIGHT");
      o.Width = Whole("--size", t.substr(0, x));
      o.Height = Whole("--size", t.substr(x + 1));
      if (o.Width < 1 || o.Height < 1 || o.Width > 20000 || o.Height > 20000)
        throw std::invalid_argument("bad --size '" + t + "': 1 to 20000 pixels each way");
    } else if (a == "--leads") {
      const std::string t = value();
      o.Leads = Whole(a, t);
      if (o.Leads < 0 || o.Leads > 5) throw std::invalid_argument("bad --leads '" + t + "': 0 to 5");
    } else if (a == "--lead") {
      const std::string t = value();
      o.Lead = Whole(a, t);
      if (o.Lead < 0 || o.Lead > 11) throw std::invalid_argument("bad --lead '" + t + "': 0 to 11");
    } else if (a == "--grid") {
      o.Grid = value();
      if (o.Grid != "1mm" && o.Grid != "5mm" && o.Grid != "off")
        throw std::invalid_argument("bad --grid '" + o.Grid + "': 1mm, 5mm or off");
    } else if (!a.empty() && a[0] == '-') {
      throw std::invalid_argument("unknown option '" + a + "'");
    } else if (o.File.empty() && o.Command != "grid") {
      o.File = a;
    } else {
      throw std::invalid_argument("unexpected argument '" + a + "'");
    }
  }
  // With --help the required combinations are not checked, so help works on an incomplete line.
  if (o.Help) return o;
  if (o.Out.empty()) throw std::invalid_argument("-o OUT.png is needed");
  // True when both or neither are given: strip needs exactly one source.
  if (o.Command == "strip" && o.File.empty() == o.Db.empty())
    throw std::invalid_argument("'strip' needs either FILE.csv or --db LOCATION --exam ID");
  if (o.Command == "trends" && (o.Db.empty() || !o.File.empty()))
    throw std::invalid_argument("'trends' needs --db LOCATION --exam ID");
  // Holds for every command, so --db without --exam is refused even for a command that needs a
  // file.
  if (!o.Db.empty() && o.Exam < 0) throw std::invalid_argument("--db needs --exam ID");
  if (o.Command == "complexes" && o.File.empty()) throw std::invalid_argument("'complexes' needs FILE.csv");
  return o;
}

}  // namespace kv::render_tool
