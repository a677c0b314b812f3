// The About box, and the Readme that "View Help" opens.
#include "app/about_box.h"

#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>

#include "icon/app_icon.h"
#include "app/dialog_font.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/dialog_layout.h"
#include "app/static_text.h"
#include "model/ui_text.h"
#include "platform/launcher.h"
#include "platform/module_path.h"

using namespace model;

namespace {

// The box's size and its controls' places, in dialog units.
constexpr int kAboutWidthDlu = 277;
constexpr int kAboutHeightDlu = 56;
constexpr QPoint kIconAt{11, 17};
// An icon control takes the size of the icon it shows.
constexpr int kIconPixels = 32;

// The longest Readme path the program's file names allow, terminating zero
// included.  A longer one counts as not found.
constexpr size_t kMaxPath = 260;
// How long the text viewer's start is watched for a failure.
constexpr int kViewerGraceMs = 10000;

QRect DluRect(int x, int y, int cx, int cy) {
  return {DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(cx), DluToPixelsY(cy)};
}

StaticText* AboutLabel(QWidget* parent, const char* text, QRect at) {
  auto* label = new StaticText(parent);
  label->setTextFormat(Qt::PlainText);
  label->SetWindowText(text);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(at);
  return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent, platform::LocaleNameSource localeLanguageName) : QDialog(parent) {
  setObjectName("IDD_ABOUTBOX");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // The same font as the main window: the box's sizes were made for it.
  setFont(DialogFont());

  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  icon->setPixmap(LoadAppIcon().pixmap(kIconPixels, kIconPixels));
  icon->setGeometry(DluToPixelsX(kIconAt.x()), DluToPixelsY(kIconAt.y()), kIconPixels, kIconPixels);
  titleLabel_ = AboutLabel(this, "NORVA IP Camera Utility", DluRect(42, 18, 90, 8));
  titleLabel_->setObjectName("1051");
  AboutLabel(this, "Version 1.0", DluRect(150, 18, 36, 8));
  AboutLabel(this, "NORVA COMPANY,LIMITED", DluRect(42, 31, 180, 8));
  okButton_ = new QPushButton("OK", this);
  okButton_->setObjectName("1");
  okButton_->setDefault(true);
  okButton_->setGeometry(DluRect(220, 35, 50, 14));
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(DluToPixelsX(kAboutWidthDlu), DluToPixelsY(kAboutHeightDlu));

  // The box asks the locale itself; it does not borrow the main window's
  // language.
  const UiLanguageIndex language = DetectUiLanguage(localeLanguageName);
  setWindowTitle(QString::fromUtf8(UiText(TXT_TITLE, language)));
  titleLabel_->SetWindowText(UiText(TXT_TITLE, language));
  okButton_->setFocus();
}

void MainDialog::showAboutBox() {
  AboutBox box(this, services_.localeLanguageName);
  box.exec();
}

// The Readme lies beside the program file and bears its name without the
// extension followed by "Readme.txt": norva-search looks for
// norva-searchReadme.txt in its own folder.  Its Japanese translation lies
// beside it as norva-searchReadme.ja.txt; a Japanese window opens that one,
// or the English guide where the translation is missing.  The not-found box
// names the English guide, which both languages fall back to.
void MainDialog::openReadme() {
  const std::string program = services_.programFile();
  const platform::PathParts parts = platform::SplitPath(program);
  const std::string english = parts.directory + parts.fileName + "Readme.txt";
  const std::string japanese = parts.directory + parts.fileName + "Readme.ja.txt";
  // Without the program's own path there is no folder to look in; the
  // current directory is not a stand-in.  A path longer than the program's
  // file names allow is reported like a missing file, with the whole path.
  const auto present = [&program](const std::string& path) {
    return !program.empty() && path.size() < kMaxPath && platform::PathExists(path);
  };
  const bool japaneseFound = state_.UiLanguage == kJapanese && present(japanese);
  const bool found = japaneseFound || present(english);
  const std::string readme = japaneseFound ? japanese : english;
  if (found) {
    // xdg-open starts even where no text viewer is registered: its exit
    // status tells, a moment later.  A viewer that cannot start is said in
    // a box that names the Readme, so that the user can open it by hand.
    const std::string viewerFailed = std::string(UiText(TXT_VIEWER_FAILED, state_.UiLanguage)) + "\n" + readme;
    const platform::WatchedStart start =
        platform::OpenInTextViewerWatched(readme, kViewerGraceMs, services_.startProgram);
    if (start.error != 0) {
      std::fprintf(stderr, "norva-search: the text viewer could not be started: xdg-open: %s\n",
                   std::strerror(start.error));
      showBox(viewerFailed, MessageIcon::Exclamation);
      return;
    }
    if (start.outcomeFd < 0) return;
    auto* outcome = new QSocketNotifier(start.outcomeFd, QSocketNotifier::Read, this);
    connect(outcome, &QSocketNotifier::activated, this, [this, outcome, viewerFailed] {
      const int fd = static_cast<int>(outcome->socket());
      int status = -1;
      const bool said = ::read(fd, &status, sizeof status) == static_cast<ssize_t>(sizeof status);
      outcome->setEnabled(false);
      outcome->deleteLater();
      ::close(fd);
      if (said && status > 0 && !ended_) showBox(viewerFailed, MessageIcon::Exclamation);
    });
    return;
  }
  const std::string text = std::string(UiText(TXT_FILE_NOT_FOUND, state_.UiLanguage)) + "\n(" + readme + ")";
  showBox(text, MessageIcon::Exclamation);
}
