#include <QApplication>
#include <csignal>
#include <iostream>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  // A file size limit (ulimit -f) then makes a report write fail with EFBIG, shown in the
  // error box, instead of ending the program with the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  const auto line = ramivo::ui::ParseCommandLine(QApplication::arguments(), std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  ramivo::ui::SetUpApplication();
  ramivo::ui::MainWindow window;
  if (line.file) window.OpenFileWhenShown(*line.file);
  window.show();
  return QApplication::exec();
}
