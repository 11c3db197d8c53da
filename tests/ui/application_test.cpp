// Program start: the command line of `ramivo`, and Qt's own texts in the user's language while
// the program's texts stay as they are. ctest runs this once under an English and once under
// a Czech locale; the expected Qt texts follow the locale.

#include "ui/application.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <sstream>

#include "tests/ui/fake_dialogs.h"
#include "ui/main_window.h"

namespace ramivo::ui {

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetUpApplication(); }
  void parseCommandLine_data();
  void parseCommandLine();
  void qtTextsInUserLanguage();
  void ownTextsUnchanged();
};

void ApplicationTest::parseCommandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("file");  // empty: no file
  QTest::addColumn<int>("status");    // -1: the window opens
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");  // a part of the error line, before the usage

  const QString cwd = QDir::currentPath();
  QTest::newRow("nothing") << QStringList{} << "" << -1 << ""
                           << "";
  QTest::newRow("relative file made absolute")
      << QStringList{"net.txt"} << cwd + "/net.txt" << -1 << ""
      << "";
  QTest::newRow("dot segments removed")
      << QStringList{"./a/../net.txt"} << cwd + "/net.txt" << -1 << ""
      << "";
  QTest::newRow("absolute file") << QStringList{"/data/net.txt"} << "/data/net.txt" << -1 << ""
                                 << "";
  QTest::newRow("file after --") << QStringList{"--", "-net.txt"} << cwd + "/-net.txt" << -1 << ""
                                 << "";
  QTest::newRow("file with blanks and diacritics")
      << QStringList{"/tmp/zadání 1.txt"} << "/tmp/zadání 1.txt" << -1 << ""
      << "";
  QTest::newRow("version") << QStringList{"--version"} << "" << 0
                           << QStringLiteral("ramivo " RAMIVO_VERSION "\n") << "";
  QTest::newRow("help") << QStringList{"--help"} << "" << 0
                        << "Usage: ramivo [--help] [--version] [--] [FILE]\n"
                        << "";
  QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << "" << 2 << ""
                             << "only one FILE can be given";
  // Qt's own message, in the user's language.
  QTest::newRow("unknown option") << QStringList{"--bogus"} << "" << 2 << ""
                                  << "'bogus'";
}

void ApplicationTest::parseCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, file);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);

  std::ostringstream out_text;
  std::ostringstream err_text;
  const CommandLine line =
      ParseCommandLine(QStringList{"/usr/bin/ramivo"} + arguments, out_text, err_text);
  QCOMPARE(line.exit_status.value_or(-1), status);
  QCOMPARE(QString::fromStdString(line.file.value_or("")), file);
  const QString printed = QString::fromStdString(out_text.str());
  QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
  const QString errors = QString::fromStdString(err_text.str());
  if (err.isEmpty()) {
    QCOMPARE(errors, QString());
  } else {
    const QStringList lines = errors.split(u'\n');
    QVERIFY2(lines[0].startsWith("ramivo: ") && lines[0].contains(err), qPrintable(errors));
    QVERIFY2(lines.size() > 1 && lines[1].startsWith("Usage: ramivo "), qPrintable(errors));
  }
}

// The file dialog and the standard buttons speak the user's language.
void ApplicationTest::qtTextsInUserLanguage() {
  const bool czech = QLocale().language() == QLocale::Czech;
  qInfo("locale %s", qPrintable(QLocale().name()));

  QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(),
           czech ? QStringLiteral("Zrušit") : QStringLiteral("Cancel"));

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QCOMPARE(dialog.findChild<QLabel*>("lookInLabel")->text(),
           czech ? QStringLiteral("Hledat v:") : QStringLiteral("Look in:"));
  QCOMPARE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text(),
           czech ? QStringLiteral("&Otevřít") : QStringLiteral("&Open"));
}

void ApplicationTest::ownTextsUnchanged() {
  MainWindow window(std::make_unique<FakeDialogs>());
  QCOMPARE(window.windowTitle(), QStringLiteral("ramivo"));
  const QList<std::pair<const char*, QString>> captions = {
      {"Button1", "Načíst nové zadání BDD"},
      {"Button2", "Konec"},
      {"Button3", "Zobrazit vstupní soubor"},
      {"Button5", "Zobrazit vytvořený SOP soubor"}};
  for (const auto& [name, caption] : captions) {
    QCOMPARE(window.findChild<QPushButton*>(name)->text(), caption);
  }
  QCOMPARE(QApplication::applicationName(), QStringLiteral("ramivo.exe"));
}

}  // namespace ramivo::ui

QTEST_MAIN(ramivo::ui::ApplicationTest)
#include "application_test.moc"
