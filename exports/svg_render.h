// RenderSvg: turns a drawing in DOT into an SVG picture by running Graphviz's `dot`, and
// RenderPlotSvg a gnuplot script by running `gnuplot`, each found on the PATH. The picture is
// written aside and renamed over the file only when the program has finished it
// (core/file_replacement.h). A missing program, one that fails, one still running after the
// time allowed (it is killed), or a picture cut short is a failure of the environment
// (IoError), and the file is then left as it was. The program is listed for the handler of
// core/interrupt_cleanup.h while it runs, and it is killed when the thread that started it
// ends, also with the whole process, however that ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ramivo {

// `dot_text` is the drawing itself (DiagramDot), handed to `dot` on its standard input, so
// that the picture does not depend on a file that may not have been written.
void RenderSvg(std::string_view dot_text, const std::string& svg_path,
               std::chrono::steady_clock::duration time_limit);

// `gnuplot_script` sets the svg terminal and no output (CurvePlotScript), handed to gnuplot
// on its standard input with the data inline.
void RenderPlotSvg(std::string_view gnuplot_script, const std::string& svg_path,
                   std::chrono::steady_clock::duration time_limit);

}  // namespace ramivo
