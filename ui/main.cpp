#include <QApplication>
#include <csignal>
#include <iostream>
#include <string_view>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  // A file size limit (ulimit -f) then makes a report write fail with EFBIG, shown in the
  // error box, instead of ending the program with the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version need no window system: they are answered before one is opened, so
  // that they work without a display (help2man, a terminal on a server).
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-help" || argument == "--version" ||
        argument == "-version") {
      const QStringList arguments = {QString::fromLocal8Bit(argv[0]),
                                     QString::fromLocal8Bit(argv[i])};
      return ramivo::ui::ParseCommandLine(arguments, std::cout, std::cerr).exit_status.value_or(0);
    }
  }
  QApplication app(argc, argv);
  const auto line = ramivo::ui::ParseCommandLine(QApplication::arguments(), std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  ramivo::ui::SetUpApplication();
  ramivo::ui::MainWindow window;
  if (line.file) window.OpenFileWhenShown(*line.file);
  window.show();
  return QApplication::exec();
}
