// The About box, and the Readme that "View Help" opens.
#include "app/about_box.h"

#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>

#include "app/app_icon.h"
#include "app/dialog_font.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/resource.h"
#include "app/static_text.h"
#include "model/ui_text.h"
#include "platform/launcher.h"
#include "platform/module_path.h"

using namespace model;

namespace {

// IDD_ABOUTBOX: 277 x 56 dialog units.
constexpr int kAboutWidthDlu = 277;
constexpr int kAboutHeightDlu = 56;

enum class Kind { Icon, Label, DefaultButton };

struct ControlTemplate {
  int id;  // 0: a control nobody addresses
  Kind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
};

constexpr ControlTemplate kAboutTemplate[] = {
    {0, Kind::Icon, "", 11, 17, 20, 20},
    {IDC_ABOUT_TITLE, Kind::Label, "NORVA IP Camera Utility", 42, 18, 90, 8},
    {0, Kind::Label, "Version 1.0", 150, 18, 36, 8},
    {0, Kind::Label, "NORVA COMPANY,LIMITED", 42, 31, 180, 8},
    {IDOK, Kind::DefaultButton, "OK", 220, 35, 50, 14},
};

// An icon control takes the size of the icon it shows.
constexpr int kIconPixels = 32;

// The longest Readme path the program's file names allow, terminating zero
// included.  A longer one counts as not found.
constexpr size_t kMaxPath = 260;
// How long the text viewer's start is watched for a failure.
constexpr int kViewerGraceMs = 10000;

}  // namespace

AboutBox::AboutBox(QWidget* parent, platform::LocaleNameSource localeLanguageName)
    : QDialog(parent), localeLanguageName_(std::move(localeLanguageName)) {
  setObjectName("IDD_ABOUTBOX");
  setWindowTitle("NORVA IP Camera Utility");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  // The same font as the main dialog: the template's sizes were made for it.
  setFont(DialogFont());
}

void AboutBox::CreateControls() {
  for (const ControlTemplate& t : kAboutTemplate) {
    QWidget* w = nullptr;
    switch (t.kind) {
      case Kind::Icon: {
        auto* icon = new QLabel(this);
        icon->setPixmap(LoadAppIcon().pixmap(kIconPixels, kIconPixels));
        icon->setGeometry(DluToPixelsX(t.x), DluToPixelsY(t.y), kIconPixels, kIconPixels);
        icon->setObjectName("icon");
        continue;
      }
      case Kind::Label: {
        auto* label = new StaticText(this);
        label->setTextFormat(Qt::PlainText);
        label->SetWindowText(t.text);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = label;
        break;
      }
      case Kind::DefaultButton: {
        auto* button = new QPushButton(QString::fromUtf8(t.text), this);
        button->setDefault(true);
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
        w = button;
        break;
      }
    }
    w->setGeometry(DluToPixelsX(t.x), DluToPixelsY(t.y), DluToPixelsX(t.cx), DluToPixelsY(t.cy));
    if (t.id) {
      w->setObjectName(QString::number(t.id));
      controls_.insert(t.id, w);
    }
  }
  setFixedSize(DluToPixelsX(kAboutWidthDlu), DluToPixelsY(kAboutHeightDlu));
}

void AboutBox::DoDataExchange() { m_titleText = qobject_cast<StaticText*>(GetDlgItem(IDC_ABOUT_TITLE)); }

bool AboutBox::OnInitDialog() {
  DoDataExchange();
  // The box asks the locale itself; it does not borrow the main dialog's
  // language.
  const UiLanguageIndex language = DetectUiLanguage(localeLanguageName_);
  setWindowTitle(QString::fromUtf8(UiText(TXT_TITLE, language)));
  if (m_titleText) m_titleText->SetWindowText(UiText(TXT_TITLE, language));
  if (QWidget* ok = GetDlgItem(IDOK)) ok->setFocus();
  return true;
}

int AboutBox::DoModal() {
  if (!created_) {
    created_ = true;
    CreateControls();
  }
  OnInitDialog();
  return exec();
}

void MainDialog::RunAboutBox() {
  AboutBox dlgAbout(this, services_.localeLanguageName);
  dlgAbout.DoModal();
}

// The Readme lies beside the program file and bears its name without the
// extension followed by "Readme.txt": norva-search looks for
// norva-searchReadme.txt in its own folder.
void MainDialog::OpenReadme() {
  const std::string program = services_.programFile();
  const platform::PathParts parts = platform::SplitPath(program);
  const std::string readme = parts.directory + parts.fileName + "Readme.txt";
  // Without the program's own path there is no folder to look in; the
  // current directory is not a stand-in.  A path longer than the program's
  // file names allow is reported like a missing file, with the whole path.
  const bool found = !program.empty() && readme.size() < kMaxPath && platform::PathExists(readme);
  if (found) {
    // xdg-open starts even where no text viewer is registered: its exit
    // status tells, a moment later.  A viewer that cannot start is said in
    // a box that names the Readme, so that the user can open it by hand.
    const std::string viewerFailed = std::string(UiText(TXT_VIEWER_FAILED, m_state.UiLanguage)) + "\n" + readme;
    const platform::WatchedStart start =
        platform::OpenInTextViewerWatched(readme, kViewerGraceMs, services_.startProgram);
    if (start.error != 0) {
      std::fprintf(stderr, "norva-search: the text viewer could not be started: xdg-open: %s\n",
                   std::strerror(start.error));
      ShowBox(viewerFailed, MessageIcon::Exclamation);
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
      if (said && status > 0 && !ended_) ShowBox(viewerFailed, MessageIcon::Exclamation);
    });
    return;
  }
  const std::string text = std::string(UiText(TXT_FILE_NOT_FOUND, m_state.UiLanguage)) + "\n(" + readme + ")";
  ShowBox(text, MessageIcon::Exclamation);
}
