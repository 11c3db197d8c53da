// Program start, shared by main() and the tests: the command line, the application title,
// the fonts that stand in for the window's font where it is not installed, Qt's own
// translations for the user's language and the names under which settings are kept.
#pragma once

#include <QStringList>
#include <optional>
#include <ostream>
#include <string>

namespace ramivo::ui {

// The application title: the caption of the plain message box and of the error box.
inline constexpr char kApplicationTitle[] = "ramivo.exe";
// The user's settings live in ~/.config/ramivo/ramivo.conf (QSettings with these names).
inline constexpr char kSettingsOrganisation[] = "ramivo";
inline constexpr char kSettingsApplication[] = "ramivo";
// The name of the desktop entry and the icon, without ".desktop".
inline constexpr char kDesktopFileName[] = "io.github.ramivo.ramivo";

// What the command line asks for: the window, with the absolute path (in the file system's
// encoding) of a FILE to analyse at once; or to end at once with `exit_status`, after --help,
// --version or a wrong argument, whose texts have gone to `out` and `err`.
struct CommandLine {
  std::optional<std::string> file;
  std::optional<int> exit_status;
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
CommandLine ParseCommandLine(const QStringList& arguments, std::ostream& out, std::ostream& err);

// Call once the QApplication exists, before the main window is created.
void SetUpApplication();

}  // namespace ramivo::ui
