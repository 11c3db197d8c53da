#include "exports/uncertainty_plot.h"


#include "core/number_text.h"
#include "exports/curve_export.h"

namespace ramivo {

std::string UncertaintyPlotScript(const Uncertainty& uncertainty, const std::string& top_gate) {
  // As CurvePlotScript: the picture to standard output, names as they are, the data inline.
  std::string script =
      "set terminal svg size 800,500 dynamic noenhanced font 'sans,12'\n"
      "set title " +
      GnuplotString("P of " + top_gate + " over " + std::to_string(uncertainty.trials) +
                    " trials: mean " + ShortestText(uncertainty.mean) + ", 5% " +
                    ShortestText(uncertainty.q05) + ", 95% " + ShortestText(uncertainty.q95)) +
      "\n"
      "set xlabel 'probability'\n"
      "set ylabel 'trials'\n"
      "set key off\n"
      "set grid\n"
      "set format x '%g'\n"
      "set style fill solid 0.5 border\n"
      "set yrange [0:*]\n"
      "$bins << EOD\n";
  for (const HistogramBin& bin : uncertainty.histogram) {
    script += ShortestText(bin.lower) + ' ' + ShortestText(bin.upper) + ' ' +
              std::to_string(bin.count) + '\n';
  }
  script +=
      "EOD\n"
      "plot $bins using (($1 + $2) / 2):3:($2 - $1) with boxes\n";
  return script;
}

}  // namespace ramivo
