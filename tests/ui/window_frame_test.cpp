// The window on a real X server with a real window manager (run by under_openbox.sh): its
// outer rectangle, title bar and borders included, is 544 x 537 at 96,105, as Qt sees it and
// as the X server itself reports the window manager's frame; and once framed, the window
// stays where the user moves it.

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "tests/ui/fake_dialogs.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace ramivo::ui {

namespace {

const QRect kOuter(96, 105, 544, 537);

QString XWinInfo(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xwininfo"), arguments);
  if (!process.waitForFinished(10'000) || process.exitCode() != 0) {
    qWarning("xwininfo %s: %s", qPrintable(arguments.join(' ')),
             qPrintable(process.readAllStandardError()));
    return QString();
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int Field(const QString& info, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(name),
                                   QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = pattern.match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The outer rectangle of the X window that holds `window` directly below the root window: the
// window manager's frame, borders included, as the X server has it.
QRect FrameFromXServer(WId window) {
  QString id = QStringLiteral("0x%1").arg(window, 0, 16);
  for (int depth = 0; depth < 10; ++depth) {
    const QString tree = XWinInfo({"-children", "-id", id});
    const QRegularExpressionMatch parent =
        QRegularExpression(
            QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"))
            .match(tree);
    if (!parent.hasMatch()) return QRect();
    if (!parent.captured(2).isEmpty()) {
      const QString info = XWinInfo({"-id", id});
      const int border = Field(info, QStringLiteral("Border width"));
      return QRect(Field(info, QStringLiteral("Absolute upper-left X")) - border,
                   Field(info, QStringLiteral("Absolute upper-left Y")) - border,
                   Field(info, QStringLiteral("Width")) + 2 * border,
                   Field(info, QStringLiteral("Height")) + 2 * border);
    }
    id = parent.captured(1);
  }
  return QRect();
}

}  // namespace

class WindowFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void outerRectangleIncludesFrame();
  void userMovesFramedWindow();

 private:
  std::unique_ptr<MainWindow> ShowWindow();
};

void WindowFrameTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
           "needs an X server: run me through under_openbox.sh with QT_QPA_PLATFORM=xcb");
  SetUpApplication();
}

std::unique_ptr<MainWindow> WindowFrameTest::ShowWindow() {
  auto window = std::make_unique<MainWindow>(std::make_unique<FakeDialogs>());
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  return window;
}

void WindowFrameTest::outerRectangleIncludesFrame() {
  const auto window = ShowWindow();
  QVERIFY(window);
  QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), kOuter, 10'000);
  // A real frame: a title bar above the client area and borders not wider than it.
  const QMargins frame = window->windowHandle()->frameMargins();
  qInfo("frame margins left %d top %d right %d bottom %d", frame.left(), frame.top(), frame.right(),
        frame.bottom());
  QVERIFY2(frame.top() > 0, "no title bar: is a window manager running?");
  QCOMPARE(window->geometry(), kOuter.marginsRemoved(frame));
  QTRY_COMPARE_WITH_TIMEOUT(FrameFromXServer(window->winId()), kOuter, 5'000);
  // It stays so once the late checks for a frame have passed.
  QTest::qWait(2'000);
  QCOMPARE(window->frameGeometry(), kOuter);
}

// Once the frame is known, the window is not put back when the user moves or resizes it.
void WindowFrameTest::userMovesFramedWindow() {
  const auto window = ShowWindow();
  QVERIFY(window);
  QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), kOuter, 10'000);
  const QRect moved(QPoint(200, 150), window->frameGeometry().size() + QSize(40, 30));
  window->move(moved.topLeft());
  window->resize(window->size() + QSize(40, 30));
  QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), moved, 10'000);
  QTest::qWait(2'000);
  QCOMPARE(window->frameGeometry(), moved);
  QCOMPARE(FrameFromXServer(window->winId()), moved);
}

}  // namespace ramivo::ui

QTEST_MAIN(ramivo::ui::WindowFrameTest)
#include "window_frame_test.moc"
