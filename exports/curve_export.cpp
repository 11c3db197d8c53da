#include "exports/curve_export.h"


#include "core/file_replacement.h"
#include "core/number_text.h"

namespace ramivo {

namespace {

void AppendPoints(std::string& text, const std::vector<CurvePoint>& curve, char separator) {
  for (const CurvePoint& point : curve) {
    AppendShortest(text, point.time);
    text += separator;
    AppendShortest(text, point.probability);
    text += '\n';
  }
}

}  // namespace

std::string GnuplotString(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "''";
    } else {
      quoted += (c == '\n' || c == '\r') ? ' ' : c;
    }
  }
  return quoted + "'";
}

std::string CurveCsv(const std::vector<CurvePoint>& curve) {
  std::string text = "time,probability\n";
  AppendPoints(text, curve, ',');
  return text;
}

void WriteCurveCsv(const std::vector<CurvePoint>& curve, const std::string& path) {
  ReplaceFile(path, CurveCsv(curve));
}

std::string CurvePlotScript(const std::vector<CurvePoint>& curve, const std::string& top_gate) {
  // No `set output`: the picture goes to standard output. `noenhanced` keeps "_" and "^" of
  // names as they are; the data block keeps the points out of any file.
  std::string script =
      "set terminal svg size 800,500 dynamic noenhanced font 'sans,12'\n"
      "set title " +
      GnuplotString("P(t) of " + top_gate) +
      "\n"
      "set xlabel 'time (hours)'\n"
      "set ylabel 'probability'\n"
      "set key off\n"
      "set grid\n"
      "set format y '%g'\n"
      "$curve << EOD\n";
  AppendPoints(script, curve, ' ');
  script +=
      "EOD\n"
      "plot $curve using 1:2 with lines linewidth 2\n";
  return script;
}

}  // namespace ramivo
