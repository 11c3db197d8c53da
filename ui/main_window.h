// The main window Form1: four buttons and a text view. It owns the analysis state for the
// whole program; "Načíst nové zadání BDD" runs the analysis, the two Show buttons show the
// input and the report of the last run, "Konec" closes the window and so ends the program.
// A file named on the command line or dropped onto the window is analysed the same way,
// unless it is a fault tree in the Open-PSA MEF: that is compared with the last description
// analysed, and the answer shown in a box (job/model_check.h).
#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/analysis_state.h"
#include "ui/dialogs.h"

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QMimeData;
class QMoveEvent;
class QResizeEvent;
class QShowEvent;

namespace Ui {
class Form1;
}

namespace ramivo {
struct AnalysedDescription;
}  // namespace ramivo

namespace ramivo::ui {

// The text of the error box for an exception's message: the message and a full stop, unless
// the message is empty or already ends with a character whose code is 46 ('.') or less.
QString ErrorBoxText(const QString& message);

// The path (in the file system's encoding) of the one local file that dragged data carries;
// nothing for several files, a folder, a remote address or data that is not a file.
std::optional<std::string> DroppedFile(const QMimeData* data);

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Without `dialogs` the window uses the real Qt dialogs (QtDialogs).
  explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr);
  ~MainWindow() override;

  // Runs the analysis on `path` as if it had been chosen in the file dialog, which offers it
  // at its next use; a fault tree in MEF is instead compared with the last description
  // analysed. Ignored while a run or a comparison is going on.
  void OpenFile(const std::string& path);
  // The same, once the window has been shown for the first time (the file of the command
  // line).
  void OpenFileWhenShown(const std::string& path);

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class RunPlatform;
  using Handler = void (MainWindow::*)();

  void FormCreate();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button5Click();
  void LoadGivenFile();
  void CompareGivenModel();

  // Runs an event handler. An exception leaving it is shown in the error box, and the window
  // goes on working: every handler goes through here.
  void RunHandler(Handler handler);
  void ShowFileWithPathLine(const std::string& path);
  void RunAnalysisNow();
  // Runs OpenFile on `path` from the event loop, after the current event.
  void QueueOpenFile(const std::string& path);
  void FitOuterGeometry();
  void FollowFrame();

  std::unique_ptr<Ui::Form1> ui_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<RunPlatform> platform_;
  // On the heap: the state holds every table at its limit, megabytes in all.
  std::unique_ptr<AnalysisState> state_;
  QString CaptionBase;
  // The frame (title bar and borders) for which the window was last placed, and whether
  // that was the window manager's real frame; see FollowFrame.
  std::optional<QMargins> fitted_frame_;
  bool frame_known_ = false;
  bool shown_ = false;
  std::optional<std::string> open_when_shown_;
  bool run_active_ = false;  // a run or a comparison is going on
  // The last description a run analysed: kept when a choice is cancelled, forgotten when a
  // run fails. Null before the first run.
  std::unique_ptr<AnalysedDescription> analysed_;
  std::string given_model_;  // the model that CompareGivenModel reads
};

}  // namespace ramivo::ui
