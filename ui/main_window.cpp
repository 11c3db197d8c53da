#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <exception>
#include <optional>
#include <utility>

#include "job/model_check.h"
#include "run/run_driver.h"
#include "ui/caption_fit.h"
#include "ui/file_view.h"
#include "ui/qt_dialogs.h"
#include "ui_main_window.h"

namespace ramivo::ui {

QString ErrorBoxText(const QString& message) {
  if (message.isEmpty() || message.back().unicode() <= u'.') return message;
  return message + u'.';
}

std::optional<std::string> DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const QString path = urls.front().toLocalFile();
  if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

namespace {

// Takes a drag of one local file as a copy, or as a link when the source offers only that;
// never as a move, after which the source would delete its file. Nothing is taken while a
// modal window (a dialog or a box of a run) is open. Returns whether the drag was taken.
bool TakeFileDrag(QDropEvent& event) {
  if (QApplication::activeModalWidget() || !DroppedFile(event.mimeData())) return false;
  if (event.possibleActions() & Qt::CopyAction) {
    event.setDropAction(Qt::CopyAction);
  } else if (event.possibleActions() & Qt::LinkAction) {
    event.setDropAction(Qt::LinkAction);
  } else {
    return false;
  }
  event.accept();
  return true;
}

// Sets `flag` for its lifetime.
class Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
  ~Busy() { flag_ = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// What a run sees of the window: its dialogs and its caption.
class MainWindow::RunPlatform final : public Platform {
 public:
  explicit RunPlatform(MainWindow& window) : window_(window) {}

  // The next run takes `path` as its input instead of asking the file dialog.
  void GiveInputFile(std::optional<std::string> path) { given_ = std::move(path); }

  std::optional<std::string> PickInputFile() override {
    if (!given_) return window_.dialogs_->PickInputFile();
    std::string path = std::move(*given_);
    given_.reset();
    window_.dialogs_->RememberInputFile(path);
    return path;
  }
  void SetCaption(const std::string& text) override {
    window_.setWindowTitle(QString::fromStdString(text));
  }
  void ShowMessage(const std::string& text, MessageKind kind) override {
    window_.dialogs_->ShowMessage(text, kind);
  }

 private:
  MainWindow& window_;
  std::optional<std::string> given_;
};

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs)
    : ui_(std::make_unique<Ui::Form1>()),
      dialogs_(std::move(dialogs)),
      platform_(std::make_unique<RunPlatform>(*this)),
      state_(std::make_unique<AnalysisState>()) {
  ui_->setupUi(this);
  if (!dialogs_) dialogs_ = std::make_unique<QtDialogs>(this);
  FitCaptions(*this);

  // Until it is shown the window has no frame: its client area takes the whole outer
  // rectangle of the layout (FitOuterGeometry places it again once the frame is known).
  setGeometry(property("outerGeometry").toRect());

  // A file dropped anywhere on the window is analysed. The text view takes no drops of its
  // own, so a file dropped onto it goes to the window instead of being pasted as its address.
  setAcceptDrops(true);
  ui_->Memo1->setAcceptDrops(false);
  ui_->Memo1->viewport()->setAcceptDrops(false);

  connect(ui_->Button1, &QPushButton::clicked, this,
          [this] { RunHandler(&MainWindow::Button1Click); });
  connect(ui_->Button2, &QPushButton::clicked, this,
          [this] { RunHandler(&MainWindow::Button2Click); });
  connect(ui_->Button3, &QPushButton::clicked, this,
          [this] { RunHandler(&MainWindow::Button3Click); });
  connect(ui_->Button5, &QPushButton::clicked, this,
          [this] { RunHandler(&MainWindow::Button5Click); });

  RunHandler(&MainWindow::FormCreate);
}

MainWindow::~MainWindow() = default;

void MainWindow::OpenFile(const std::string& path) {
  if (run_active_) return;
  if (IsModelFile(path)) {
    given_model_ = path;
    RunHandler(&MainWindow::CompareGivenModel);
    return;
  }
  platform_->GiveInputFile(path);
  RunHandler(&MainWindow::LoadGivenFile);
  // Not taken when the run failed before it asked for its input.
  platform_->GiveInputFile(std::nullopt);
}

void MainWindow::OpenFileWhenShown(const std::string& path) {
  if (shown_) {
    QueueOpenFile(path);
  } else {
    open_when_shown_ = path;
  }
}

// The run shows modal boxes, so it starts from the event loop once the current event is
// over: the window is on the screen first, and the source of a drop is not kept waiting
// for the end of the drop until the boxes are closed.
void MainWindow::QueueOpenFile(const std::string& path) {
  QMetaObject::invokeMethod(
      this, [this, path] { OpenFile(path); }, Qt::QueuedConnection);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    FitCaptions(*this);
  }
  if (event->type() == QEvent::ActivationChange) FollowFrame();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  RunHandler(&MainWindow::FormClose);
  QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FitOuterGeometry();
  // Some window managers frame a window without moving or activating it; look again later.
  for (const int delay_ms : {250, 1500}) {
    QTimer::singleShot(delay_ms, this, [this] { FollowFrame(); });
  }
  if (open_when_shown_) {
    QueueOpenFile(*open_when_shown_);
    open_when_shown_.reset();
  }
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FollowFrame();
}

// The layout gives the window's outer rectangle, frame and title bar included, as the
// property outerGeometry. Qt places and sizes a window by its client area, so the client
// rectangle is the outer one less the frame that the window system reports. Without a window
// manager (offscreen, a bare X server) there is no frame and both rectangles are equal.
void MainWindow::FitOuterGeometry() {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (fitted_frame_ == frame) return;
  fitted_frame_ = frame;
  frame_known_ = !frame.isNull();
  setGeometry(property("outerGeometry").toRect().marginsRemoved(frame));
}

// A window manager frames a window after it has been shown, and Qt learns the frame's size
// some time later, when the window moves into the frame. Until a frame has been seen the
// window is placed again whenever it moves or resizes; from then on moving and resizing
// belong to the user.
void MainWindow::FollowFrame() {
  if (shown_ && !frame_known_) FitOuterGeometry();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeFileDrag(*event)) event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeFileDrag(*event)) event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!TakeFileDrag(*event)) return event->ignore();
  QueueOpenFile(*DroppedFile(event->mimeData()));
}

void MainWindow::RunHandler(Handler handler) {
  try {
    (this->*handler)();
  } catch (const std::exception& error) {
    dialogs_->ShowError(ErrorBoxText(QString::fromUtf8(error.what())));
  }
}

void MainWindow::FormCreate() {
  CaptionBase = QString::fromUtf8(kProgramName);
  setWindowTitle(CaptionBase);
}

void MainWindow::FormClose() {}

void MainWindow::Button1Click() {
  RunAnalysisNow();
}

void MainWindow::Button2Click() {
  close();
}

void MainWindow::Button3Click() {
  ShowFileWithPathLine(state_->InputName);
}

void MainWindow::Button5Click() {
  ShowFileWithPathLine(state_->ReportName);
}

// A file from the command line or a drop: the run takes it where it would ask the dialog.
void MainWindow::LoadGivenFile() {
  RunAnalysisNow();
}

void MainWindow::RunAnalysisNow() {
  const Busy busy(run_active_);
  RunOutcome outcome;
  try {
    outcome = RunAnalysis(*state_, *platform_, CaptionBase.toStdString());
  } catch (...) {
    analysed_.reset();
    throw;
  }
  if (outcome.verdict == Verdict::kCancelled) return;
  // Kept apart from the state, which the next run resets even when its choice is cancelled.
  analysed_ = std::make_unique<AnalysedDescription>(AnalysedBy(*state_));
}

// The model is only read: it does not become the input, the dialog does not offer it and no
// file is written.
void MainWindow::CompareGivenModel() {
  const Busy busy(run_active_);
  const ModelCheckBox box = CheckModel(given_model_, analysed_.get());
  if (box.kind == ModelCheckBox::Kind::kError) {
    QStringList lines;
    for (const std::string& line : box.lines) lines.append(QString::fromStdString(line));
    return dialogs_->ShowError(lines.join(u'\n'));
  }
  std::string text;  // the lines, each after the first on a line of its own (CR LF)
  for (const std::string& line : box.lines) text += (text.empty() ? "" : "\r\n") + line;
  if (box.kind == ModelCheckBox::Kind::kInformation) {
    dialogs_->ShowInformation(text);
  } else {
    dialogs_->ShowMessage(text, MessageKind::kWarning);
  }
}

// Reads the whole file before the view is touched, so a file that cannot be read leaves the
// view as it was. The content is replaced, never added to. The view then shows its end, where
// the path line and a report's result stand, as a text view does after a line is appended.
void MainWindow::ShowFileWithPathLine(const std::string& path) {
  QStringList lines = ReadFileLines(path);
  lines.append(QFile::decodeName(QByteArray::fromStdString(path)));
  ui_->Memo1->setPlainText(lines.join(u'\n'));
  ui_->Memo1->moveCursor(QTextCursor::End);
  ui_->Memo1->moveCursor(QTextCursor::StartOfBlock);
  ui_->Memo1->verticalScrollBar()->setValue(ui_->Memo1->verticalScrollBar()->maximum());
}

}  // namespace ramivo::ui
