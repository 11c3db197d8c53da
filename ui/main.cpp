#include <QApplication>
#include <iostream>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const auto line = ramivo::ui::ParseCommandLine(QApplication::arguments(), std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  ramivo::ui::SetUpApplication();
  ramivo::ui::MainWindow window;
  if (line.file) window.OpenFileWhenShown(*line.file);
  window.show();
  return QApplication::exec();
}
