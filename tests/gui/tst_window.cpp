// The main dialog's window behaviour, offscreen: the layout on resize, the
// minimum size, the window menu's commands, the About box and the Readme.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/static_text.h"
#include "platform/launcher.h"
#include "platform/locale_name.h"
#include "platform/module_path.h"
#include "support/dialog_fixture.h"

using namespace model;
namespace Control = test_support::Control;

namespace {

struct RightHand {
  int id;
  int k;
};
const RightHand kRightHand[] = {
    {Control::Search, 185},         {Control::Cancel, 102}, {Control::PasswordLabel, 161},
    {Control::Password, 162}, {Control::OpenGroup, 186}, {Control::OpenViewer, 161},
    {Control::OpenSetting, 161},   {Control::Status, 183},   {Control::Close, 138},
};

const int kHidden[] = {Control::BatchAutoFocus, Control::Status2, Control::UpdateGroup,  Control::UpdatePath,
                       Control::UpdateFolder,    Control::UpdateStart, Control::UpdateCancel, Control::UpdateProgress};

// The Close button's top in the template: 248 dialog units.
constexpr int kCloseTop = 403;

std::string Str(const QString& s) { return s.toStdString(); }

}  // namespace

class TestWindow : public QObject {
  Q_OBJECT

 private:
  // What the dialogs are handed: nothing is started (unless realStart_) and
  // no box waits for a click; the program file is the test's own unless
  // programFile_ names another ("": it cannot be known).
  test_support::RecordingStarter starter_;
  std::vector<MessageBoxCall> messages_;
  std::optional<std::string> programFile_;
  bool realStart_ = false;
  // The locale's language, read each time a dialog asks.
  std::shared_ptr<std::optional<std::string>> language_ = std::make_shared<std::optional<std::string>>();
  QTemporaryDir tmp_;

  DesktopServices Services() {
    DesktopServices services;
    services.showMessageBox = [this](QWidget*, const MessageBoxCall& call) { messages_.push_back(call); };
    if (!realStart_) services.startProgram = starter_.Starter();
    if (programFile_) services.programFile = [file = *programFile_] { return file; };
    services.localeLanguageName = [language = language_] { return *language; };
    return services;
  }

  // Null when the window is never exposed.
  std::unique_ptr<MainDialog> OpenDialog(const char* language = "English") {
    *language_ = std::string(language);
    return test_support::OpenDialog(std::nullopt, test_support::Shown::Exposed, Services());
  }

  std::vector<std::vector<std::string>> Launches() const { return starter_.Launches(); }

  static void ResizeTo(MainDialog& dlg, int w, int h) {
    dlg.resize(w, h);
    QCoreApplication::processEvents();
  }

  // Checks the layout for the dialog's current client size against the
  // right-hand geometry recorded when the dialog opened.
  static void CheckLayout(MainDialog& dlg, const QMap<int, QRect>& opened) {
    const int cx = dlg.width();
    const int cy = dlg.height();
    const QRect list = test_support::ControlOf(dlg, Control::DeviceList)->geometry();
    QCOMPARE(list.left(), 20);
    QCOMPARE(list.top(), 29);
    QCOMPARE(cx - (list.x() + list.width()), 198);
    QCOMPARE(cy - (list.y() + list.height()), 19);
    const QRect hint = test_support::ControlOf(dlg, Control::ClipboardHint)->geometry();
    QCOMPARE(hint, QRect(20, cy - 19, cx - 217, 19));
    for (const RightHand& c : kRightHand) {
      const QRect r = test_support::ControlOf(dlg, c.id)->geometry();
      const QByteArray what = QByteArray::number(c.id);
      QVERIFY2(r.left() == cx - c.k, what);
      QVERIFY2(r.top() == opened[c.id].top(), what);
      QVERIFY2(r.size() == opened[c.id].size(), what);
    }
    QCOMPARE(test_support::ControlOf(dlg, Control::Close)->geometry().top(), kCloseTop);
  }

  // Runs `trigger`, which is expected to open a box; `act` gets the
  // box once it shows and must close it.  A box left open is closed after a
  // few seconds so that a fault cannot hang the run; returns whether a box
  // appeared and `act` closed it.
  static bool WithModalBox(const std::function<void(QWidget*)>& act, const std::function<void()>& trigger,
                           int* boxesSeen = nullptr) {
    bool seen = false;
    bool forced = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QWidget* box = ShownBox(); box && box->isVisible() && !seen) {
        seen = true;
        act(box);
      }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      if (QWidget* box = ShownBox()) {
        forced = true;
        box->close();
      }
    });
    poll.start();
    guard.start(5000);
    trigger();
    poll.stop();
    guard.stop();
    if (boxesSeen) *boxesSeen += seen ? 1 : 0;
    return seen && !forced && !ShownBox();
  }

  // A modal dialog (the About box) or a message box, which keeps the other
  // windows from input itself.
  static QWidget* ShownBox() {
    if (QWidget* box = QApplication::activeModalWidget()) return box;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return w;
    return nullptr;
  }

  QString MakeProgram(const QString& relativeDir, const QString& programName) {
    const QString dir = tmp_.path() + "/" + relativeDir;
    QDir().mkpath(dir);
    return dir + "/" + programName;
  }

  static void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("readme\n");
  }

 private slots:
  void initTestCase() { QVERIFY(tmp_.isValid()); }

  void init() {
    starter_.Clear();
    messages_.clear();
    programFile_.reset();
    realStart_ = false;
  }

  void layoutFollowsEveryResize() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    QMap<int, QRect> opened;
    for (const RightHand& c : kRightHand) opened[c.id] = test_support::ControlOf(*dlg, c.id)->geometry();
    QCOMPARE(dlg->size(), QSize(830, 440));
    CheckLayout(*dlg, opened);
    if (QTest::currentTestFailed()) return;

    const QSize sizes[] = {{1200, 700}, {830, 1200}, {1600, 450}, {1000, 2000}, {830, 440}, {2500, 1400}};
    for (const QSize& size : sizes) {
      ResizeTo(*dlg, size.width(), size.height());
      QCOMPARE(dlg->size(), size);
      CheckLayout(*dlg, opened);
      if (QTest::currentTestFailed()) return;
    }
  }

  void hiddenControlsAreNotMoved() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    QMap<int, QRect> before;
    for (int id : kHidden) {
      QVERIFY(test_support::ControlOf(*dlg, id));
      QVERIFY(!test_support::ControlOf(*dlg, id)->isVisible());
      before[id] = test_support::ControlOf(*dlg, id)->geometry();
    }
    ResizeTo(*dlg, 1400, 900);
    ResizeTo(*dlg, 900, 1300);
    for (int id : kHidden) {
      QCOMPARE(test_support::ControlOf(*dlg, id)->geometry(), before[id]);
      QVERIFY(!test_support::ControlOf(*dlg, id)->isVisible());
    }
  }

  void minimumSizeHolds() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    // Offscreen there is no frame: the default frame of 16 x 38 stands in.
    QCOMPARE(dlg->minimumSize(), QSize(830, 440));
    QCOMPARE(dlg->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    const struct {
      QSize asked, got;
    } cases[] = {
        {{500, 300}, {830, 440}}, {{829, 439}, {830, 440}},     {{1000, 300}, {1000, 440}},
        {{600, 900}, {830, 900}}, {{3000, 2000}, {3000, 2000}},
    };
    for (const auto& c : cases) {
      ResizeTo(*dlg, c.asked.width(), c.asked.height());
      QCOMPARE(dlg->size(), c.got);
      QCOMPARE(test_support::ControlOf(*dlg, Control::DeviceList)->geometry(), QRect(20, 29, c.got.width() - 218, c.got.height() - 48));
    }
  }

  // Minimising reports whatever client size the platform gives, down to
  // 0 x 0; restoring lays the window out for the restored size again.
  void minimiseAndRestoreUseTheSameComputation() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    ResizeTo(*dlg, 1100, 700);
    QMap<int, QRect> opened;
    for (const RightHand& c : kRightHand) opened[c.id] = test_support::ControlOf(*dlg, c.id)->geometry();

    QResizeEvent minimised(QSize(0, 0), dlg->size());
    QApplication::sendEvent(dlg.get(), &minimised);
    for (QWidget* w : {test_support::ControlOf(*dlg, Control::DeviceList), test_support::ControlOf(*dlg, Control::ClipboardHint)}) {
      QVERIFY(w->width() >= 0);
      QVERIFY(w->height() >= 0);
    }
    dlg->windowMenuActions().minimize->trigger();
    QCoreApplication::processEvents();
    dlg->windowMenuActions().restore->trigger();
    QCoreApplication::processEvents();
    QResizeEvent restored(dlg->size(), QSize(0, 0));
    QApplication::sendEvent(dlg.get(), &restored);
    QVERIFY(!dlg->isMinimized());
    CheckLayout(*dlg, opened);
  }

  void standardWindowCommands() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    dlg->windowMenuActions().maximize->trigger();
    QTRY_VERIFY(dlg->isMaximized());
    QCOMPARE(test_support::ControlOf(*dlg, Control::DeviceList)->geometry(), QRect(20, 29, dlg->width() - 218, dlg->height() - 48));
    dlg->windowMenuActions().restore->trigger();
    QTRY_VERIFY(!dlg->isMaximized());
    QCOMPARE(test_support::ControlOf(*dlg, Control::DeviceList)->geometry(), QRect(20, 29, dlg->width() - 218, dlg->height() - 48));
    dlg->windowMenuActions().close->trigger();
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), QDialog::Accepted);
  }

  void aboutBoxTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("English") << "English" << "NORVA SearchTool";
    QTest::newRow("Japanese") << "Japanese" << "NORVA 検索ツール";
    QTest::newRow("other language") << "French" << "NORVA SearchTool";
    // clang-format on
  }

  void aboutBoxTexts() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    // The main dialog opens in English; the About box asks the locale itself
    // when it opens.
    auto dlg = OpenDialog("English");
    QVERIFY(dlg);
    *language_ = Str(language);

    QString caption, titleLine, okText;
    QStringList labels;
    QWidget* parent = nullptr;
    bool modal = false, okDefault = false;
    QSize boxSize;
    QRect titleRect, okRect;
    QFont font;
    const bool closed = WithModalBox(
        [&](QWidget* box) {
          auto* about = qobject_cast<AboutBox*>(box);
          if (!about) return;
          caption = about->windowTitle();
          if (about->titleLabel()) titleLine = QString::fromStdString(about->titleLabel()->GetWindowText());
          for (QLabel* l : about->findChildren<QLabel*>()) labels << l->text();
          auto* ok = qobject_cast<QPushButton*>(about->okButton());
          if (ok) {
            okText = ok->text();
            okDefault = ok->isDefault();
            okRect = ok->geometry();
          }
          if (about->titleLabel()) titleRect = about->titleLabel()->geometry();
          parent = about->parentWidget();
          modal = about->isModal();
          boxSize = about->size();
          font = about->font();
          about->accept();
        },
        [&] { dlg->windowMenuActions().about->trigger(); });
    QVERIFY(closed);
    QCOMPARE(caption, title);
    QCOMPARE(titleLine, title);
    QVERIFY2(labels.contains(title), qPrintable(labels.join('|')));
    QVERIFY(labels.contains("Version 1.0"));
    QVERIFY(labels.contains("NORVA COMPANY,LIMITED"));
    QVERIFY(!labels.contains("NORVA IP Camera Utility"));
    QCOMPARE(okText, QString("OK"));
    QVERIFY(okDefault);
    QCOMPARE(parent, dlg.get());
    QVERIFY(modal);
    // 277 x 56 dialog units; the controls at their template places.
    QCOMPARE(boxSize, QSize(416, 91));
    QCOMPARE(titleRect, QRect(63, 29, 135, 13));
    QCOMPARE(okRect, QRect(330, 57, 75, 23));
    QCOMPARE(font.family(), QString("Liberation Sans"));
    QCOMPARE(font.pixelSize(), 10);
    // The main dialog keeps its own language.
    QCOMPARE(dlg->windowTitle(), QString("NORVA SearchTool"));
  }

  void aboutBoxCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
  }

  void aboutBoxCloses() {
    QFETCH(QString, how);
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    const bool closed = WithModalBox(
        [&](QWidget* box) {
          auto* about = qobject_cast<AboutBox*>(box);
          if (!about) return;
          if (how == "ok")
            QTest::mouseClick(about->okButton(), Qt::LeftButton);
          else if (how == "enter")
            QTest::keyClick(about, Qt::Key_Return);
          else if (how == "escape")
            QTest::keyClick(about, Qt::Key_Escape);
          else
            about->close();
        },
        [&] { dlg->windowMenuActions().about->trigger(); });
    QVERIFY(closed);
    // The main dialog stays open.
    QVERIFY(dlg->isVisible());
  }

  // The window menu offers what the window's state allows: Restore only
  // for a maximised (or minimised) window, Maximize only when it is not.
  void windowMenuOffersWhatTheStateAllows() {
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    const MainDialog::WindowMenuActions& menu = dlg->windowMenuActions();
    const auto offered = [&] {
      emit dlg->windowMenu()->aboutToShow();
      return QList<bool>{menu.restore->isEnabled(), menu.minimize->isEnabled(), menu.maximize->isEnabled(),
                         menu.close->isEnabled()};
    };
    QCOMPARE(offered(), (QList<bool>{false, true, true, true}));
    menu.maximize->trigger();
    QTRY_VERIFY(dlg->isMaximized());
    QCOMPARE(offered(), (QList<bool>{true, true, false, true}));
    menu.restore->trigger();
    QTRY_VERIFY(!dlg->isMaximized());
    QCOMPARE(offered(), (QList<bool>{false, true, true, true}));
  }

  void readmeIsOpened_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("readme");
    QTest::addColumn<bool>("isDirectory");
    // clang-format off
    QTest::newRow("beside the program") << "bin" << "norva-search" << "norva-searchReadme.txt" << false;
    QTest::newRow("folder with spaces")
        << "My Programs/norva tools" << "norva-search" << "norva-searchReadme.txt" << false;
    QTest::newRow("program with an extension") << "ext" << "Finder.exe" << "FinderReadme.txt" << false;
    QTest::newRow("name with spaces") << "sp" << "norva search" << "norva searchReadme.txt" << false;
    QTest::newRow("a directory of that name") << "dir" << "norva-search" << "norva-searchReadme.txt" << true;
    // clang-format on
  }

  void readmeIsOpened() {
    QFETCH(QString, folder);
    QFETCH(QString, program);
    QFETCH(QString, readme);
    QFETCH(bool, isDirectory);
    const QString programPath = MakeProgram(folder, program);
    const QString readmePath = tmp_.path() + "/" + folder + "/" + readme;
    if (isDirectory)
      QVERIFY(QDir().mkpath(readmePath));
    else
      Touch(readmePath);
    programFile_ = Str(programPath);
    auto dlg = OpenDialog();
    QVERIFY(dlg);

    dlg->windowMenuActions().viewHelp->trigger();
    QCOMPARE(Launches().size(), size_t(1));
    const std::vector<std::string> expected{"xdg-open", Str(readmePath)};
    QCOMPARE(Launches()[0], expected);
    QVERIFY(messages_.empty());
  }

  // The guide of the window's language: a Japanese window opens
  // <program>Readme.ja.txt, or the English guide where that is missing; an
  // English window never opens the Japanese one.  Only where no guide it
  // may open is there does the not-found box come, naming the English
  // guide, in the window's language.
  void readmeOfTheWindowsLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("opened");  // "" : the not-found box
    QTest::addColumn<QString>("boxPath");
    // clang-format off
    QTest::newRow("English, both guides")
        << "English" << "norva-search" << QStringList{"norva-searchReadme.txt", "norva-searchReadme.ja.txt"}
        << "norva-searchReadme.txt" << "";
    QTest::newRow("Japanese, both guides")
        << "Japanese" << "norva-search" << QStringList{"norva-searchReadme.txt", "norva-searchReadme.ja.txt"}
        << "norva-searchReadme.ja.txt" << "";
    QTest::newRow("Japanese, only the Japanese guide")
        << "Japanese" << "norva-search" << QStringList{"norva-searchReadme.ja.txt"}
        << "norva-searchReadme.ja.txt" << "";
    QTest::newRow("Japanese guide missing: the English one")
        << "Japanese" << "norva-search" << QStringList{"norva-searchReadme.txt"} << "norva-searchReadme.txt" << "";
    QTest::newRow("Japanese, program with an extension")
        << "Japanese" << "Finder.exe"
        << QStringList{"FinderReadme.txt", "FinderReadme.ja.txt", "Finder.exeReadme.ja.txt"}
        << "FinderReadme.ja.txt" << "";
    QTest::newRow("English, only the Japanese guide")
        << "English" << "norva-search" << QStringList{"norva-searchReadme.ja.txt"} << "" << "norva-searchReadme.txt";
    QTest::newRow("Japanese, neither guide")
        << "Japanese" << "norva-search" << QStringList{"Readme.ja.txt", "Readme.txt", "otherReadme.ja.txt"}
        << "" << "norva-searchReadme.txt";
    // clang-format on
  }

  void readmeOfTheWindowsLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, program);
    QFETCH(QStringList, present);
    QFETCH(QString, opened);
    QFETCH(QString, boxPath);
    const QTemporaryDir dir(tmp_.path() + "/lang-XXXXXX");
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    for (const QString& file : present) Touch(folder + "/" + file);
    programFile_ = Str(folder + "/" + program);
    auto dlg = OpenDialog(qPrintable(language));
    QVERIFY(dlg);

    dlg->windowMenuActions().viewHelp->trigger();
    const UiLanguageIndex lang = language == "Japanese" ? kJapanese : kEnglish;
    if (!opened.isEmpty()) {
      QCOMPARE(Launches().size(), size_t(1));
      const std::vector<std::string> expected{"xdg-open", Str(folder + "/" + opened)};
      QCOMPARE(Launches()[0], expected);
      QVERIFY(messages_.empty());
    } else {
      QVERIFY(Launches().empty());
      QCOMPARE(messages_.size(), size_t(1));
      QCOMPARE(messages_[0].text,
               std::string(UiText(TXT_FILE_NOT_FOUND, lang)) + "\n(" + Str(folder + "/" + boxPath) + ")");
      QCOMPARE(messages_[0].caption, std::string(UiText(TXT_TITLE, lang)));
      QCOMPARE(messages_[0].icon, MessageIcon::Exclamation);
    }
  }

  // View Help where xdg-open starts but finds no text viewer (it exits 3,
  // as on a desktop without one): a box in the window's language names the
  // Readme's path (the Japanese guide's in Japanese).  A viewer that works
  // shows no box.
  void viewHelpWithoutAViewerSaysSo_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("box");
    QTest::newRow("no viewer, English") << "English" << 3 << true;
    QTest::newRow("no viewer, Japanese") << "Japanese" << 3 << true;
    QTest::newRow("a viewer that works") << "English" << 0 << false;
  }
  void viewHelpWithoutAViewerSaysSo() {
    QFETCH(QString, language);
    QFETCH(int, exitStatus);
    QFETCH(bool, box);
    const QString program = MakeProgram("viewer", "norva-search");
    Touch(program + "Readme.txt");
    Touch(program + "Readme.ja.txt");
    // A stand-in xdg-open first in PATH, as the desktop's would answer.
    const QString bin = tmp_.path() + "/fake-bin";
    QDir().mkpath(bin);
    QFile fake(bin + "/xdg-open");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(QString("#!/bin/sh\necho 'x-terminal-emulator: not found' >&2\nexit %1\n").arg(exitStatus).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + path);
    realStart_ = true;
    programFile_ = Str(program);
    auto dlg = OpenDialog(language.toStdString().c_str());
    QVERIFY(dlg);
    dlg->windowMenuActions().viewHelp->trigger();
    if (box) {
      QTRY_COMPARE(messages_.size(), size_t(1));
      const UiLanguageIndex lang = language == "Japanese" ? kJapanese : kEnglish;
      const char* guide = lang == kJapanese ? "Readme.ja.txt" : "Readme.txt";
      QCOMPARE(messages_[0].text, std::string(UiText(TXT_VIEWER_FAILED, lang)) + "\n" + Str(program) + guide);
      QCOMPARE(messages_[0].caption, std::string(UiText(TXT_TITLE, lang)));
      QCOMPARE(messages_[0].icon, MessageIcon::Exclamation);
    } else {
      QTest::qWait(500);
      QVERIFY(messages_.empty());
    }
    qputenv("PATH", path);
  }

  void readmeNotFound_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("caption");
    // Beside a program called Finder lie Readme.txt and another program's
    // Readme, each also in Japanese, but not FinderReadme.txt.
    // clang-format off
    QTest::newRow("other program name")
        << "English" << "other/Finder" << "other/FinderReadme.txt" << "File not found." << "NORVA SearchTool";
    QTest::newRow("other program name, Japanese") << "Japanese" << "other/Finder" << "other/FinderReadme.txt"
                                                  << "ファイルが見つかりませんでした。" << "NORVA 検索ツール";
    QTest::newRow("extension taken off")
        << "English" << "other/Finder.bin" << "other/FinderReadme.txt" << "File not found." << "NORVA SearchTool";
    // clang-format on
  }

  void readmeNotFound() {
    QFETCH(QString, language);
    QFETCH(QString, program);
    QFETCH(QString, expectedPath);
    QFETCH(QString, firstLine);
    QFETCH(QString, caption);
    QDir().mkpath(tmp_.path() + "/other");
    Touch(tmp_.path() + "/other/Readme.txt");
    Touch(tmp_.path() + "/other/norva-searchReadme.txt");
    Touch(tmp_.path() + "/other/Readme.ja.txt");
    Touch(tmp_.path() + "/other/norva-searchReadme.ja.txt");
    programFile_ = Str(tmp_.path() + "/" + program);
    auto dlg = OpenDialog(qPrintable(language));
    QVERIFY(dlg);

    dlg->windowMenuActions().viewHelp->trigger();
    QVERIFY(Launches().empty());
    QCOMPARE(messages_.size(), size_t(1));
    QCOMPARE(messages_[0].text, Str(firstLine + "\n(" + tmp_.path() + "/" + expectedPath + ")"));
    QCOMPARE(messages_[0].caption, Str(caption));
    QCOMPARE(messages_[0].icon, MessageIcon::Exclamation);
  }

  // The program's file names hold at most 259 characters: a Readme path of
  // 260 or more is reported as not found, with the whole path shown, even
  // when the file is there.
  void readmePathAtTheLengthLimit() {
    const QString base = tmp_.path() + "/long/";
    const QString name = "norva-search";
    const QString suffix = name + "Readme.txt";
    for (int length : {259, 260, 300}) {
      starter_.Clear();
      messages_.clear();
      const int folderLength = length - int(base.size()) - 1 - int(suffix.size());
      QVERIFY(folderLength > 0 && folderLength < 250);
      const QString folder = base + QString(folderLength, QChar('d'));
      QVERIFY(QDir().mkpath(folder));
      const QString readme = folder + "/" + suffix;
      QCOMPARE(readme.size(), length);
      Touch(readme);
      programFile_ = Str(folder + "/" + name);
      auto dlg = OpenDialog();
      QVERIFY(dlg);
      dlg->windowMenuActions().viewHelp->trigger();
      if (length < 260) {
        QCOMPARE(Launches().size(), size_t(1));
        QCOMPARE(Launches()[0].back(), Str(readme));
        QVERIFY(messages_.empty());
      } else {
        QVERIFY(Launches().empty());
        QCOMPARE(messages_.size(), size_t(1));
        QCOMPARE(messages_[0].text, Str("File not found.\n(" + readme + ")"));
      }
    }
  }

  // A Japanese window whose Japanese guide's path is too long (the English
  // one still fits) opens the English guide, as where the Japanese one is
  // missing.
  void japaneseReadmePathAtTheLengthLimit() {
    const QString base = tmp_.path() + "/long-ja/";
    const QString name = "norva-search";
    for (int length : {259, 260}) {
      starter_.Clear();
      messages_.clear();
      const QString japaneseName = name + "Readme.ja.txt";
      const int folderLength = length - int(base.size()) - 1 - int(japaneseName.size());
      QVERIFY(folderLength > 0 && folderLength < 250);
      const QString folder = base + QString(folderLength, QChar('d'));
      QVERIFY(QDir().mkpath(folder));
      const QString japanese = folder + "/" + japaneseName;
      const QString english = folder + "/" + name + "Readme.txt";
      QCOMPARE(japanese.size(), length);
      QVERIFY(english.size() < 260);
      Touch(japanese);
      Touch(english);
      programFile_ = Str(folder + "/" + name);
      auto dlg = OpenDialog("Japanese");
      QVERIFY(dlg);
      dlg->windowMenuActions().viewHelp->trigger();
      QCOMPARE(Launches().size(), size_t(1));
      QCOMPARE(Launches()[0].back(), Str(length < 260 ? japanese : english));
      QVERIFY(messages_.empty());
    }
  }

  // Without its own path the program has no folder to look in: a
  // Readme.txt (or Readme.ja.txt) in the current directory is not opened.
  void programPathUnknown_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << "English" << "File not found.\n(Readme.txt)";
    QTest::newRow("Japanese") << "Japanese" << "ファイルが見つかりませんでした。\n(Readme.txt)";
  }
  void programPathUnknown() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    const QString cwd = tmp_.path() + "/cwd";
    QDir().mkpath(cwd);
    Touch(cwd + "/Readme.txt");
    Touch(cwd + "/Readme.ja.txt");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd));
    programFile_ = std::string();
    auto dlg = OpenDialog(qPrintable(language));
    QVERIFY(dlg);
    dlg->windowMenuActions().viewHelp->trigger();
    QDir::setCurrent(previous);
    QVERIFY(Launches().empty());
    QCOMPARE(messages_.size(), size_t(1));
    QCOMPARE(messages_[0].text, Str(text));
  }

  // The real program path: the test binary's own name.
  void realProgramPath() {
    const std::string self = platform::GetModuleFileName();
    QVERIFY(!self.empty());
    auto dlg = OpenDialog();
    QVERIFY(dlg);
    dlg->windowMenuActions().viewHelp->trigger();
    const std::string readme = platform::SplitPath(self).directory + "tst_windowReadme.txt";
    if (QFile::exists(QString::fromStdString(readme))) {
      QCOMPARE(Launches().size(), size_t(1));
    } else {
      QCOMPARE(messages_.size(), size_t(1));
      QCOMPARE(messages_[0].text, "File not found.\n(" + readme + ")");
    }
  }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
