#include "app/main_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QAction>
#include <QKeySequence>

#include "icon/app_icon.h"
#include "app/device_list_view.h"
#include "app/dialog_font.h"
#include "app/message_box.h"
#include "app/static_text.h"
#include "app/status_line_accessible.h"
#include "camera/secret_buffer.h"
#include "model/list_columns.h"

using namespace model;
using namespace camera;

namespace {

// Qt's translations of its own texts for the UI language, from the folder
// Qt was built with (Debian's qt6-translations-l10n); none for English.
void InstallQtTranslations(UiLanguageIndex language) {
  static QTranslator* japanese = nullptr;
  const bool wanted = language == kJapanese;
  if (wanted == (japanese != nullptr)) return;
  if (!wanted) {
    QCoreApplication::removeTranslator(japanese);
    delete japanese;
    japanese = nullptr;
    return;
  }
  auto* translator = new QTranslator(qApp);
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    japanese = translator;
  } else {
    delete translator;
  }
}



constexpr int kDialogWidthDlu = 553;
constexpr int kDialogHeightDlu = 271;

// Where a control of the template lies, in dialog units, whether it is shown
// and enabled, and its stable object name.
struct Placement {
  QWidget* control;
  const char* objectName;
  int x, y, cx, cy;
  bool visible;
  bool enabled;
};

}  // namespace

MainDialog::MainDialog(DesktopServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), icon_(LoadAppIcon()), windowCalls_(*this, state_, services_.showMessageBox) {
  state_.windowCalls = &windowCalls_;
  setObjectName("IDD_MAIN_DIALOG");
  setWindowTitle("NORVA IP Camera Utility");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  // An 8-point sans at 96 DPI: the template's sizes were made for it.
  setFont(DialogFont());
  createControls();
  createWindowMenu();
  resize(DluToPixelsX(kDialogWidthDlu), DluToPixelsY(kDialogHeightDlu));
  qApp->installEventFilter(this);
}

MainDialog::~MainDialog() {
  stopWorker();
  qApp->removeEventFilter(this);
}

void MainDialog::createControls() {
  const auto button = [this](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    return b;
  };
  const auto label = [this](const char* text, bool wrap) {
    auto* l = new StaticText(this);
    l->SetWindowText(text);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(wrap);
    return l;
  };
  Controls& c = ui_;
  c.deviceList = new DeviceListView(this);
  c.search = button("Search");
  c.cancel = button("Cancel");
  c.passwordLabel = label("admin password", false);
  c.password = new QLineEdit(this);
  c.password->setEchoMode(QLineEdit::Password);
  c.openGroup = new QGroupBox("IE Open", this);
  c.openViewer = new QRadioButton("Built-in viewer", this);
  c.openSetting = new QRadioButton("Setting page", this);
  c.updateGroup = new QGroupBox("Update", this);
  c.batchAutoFocus = button("Batch auto focus");
  c.updatePath = new QLineEdit(this);
  c.updateFolder = button("Folder");
  c.updateStart = button("Update");
  c.updateCancel = button("Cancel");
  c.updateProgress = new QProgressBar(this);
  c.status = new StaticText(this);
  // Marked before anything asks assistive technology about it.
  MarkAsStatusLine(c.status);
  c.status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  c.status->setWordWrap(true);
  c.status2 = label("", true);
  c.close = button("Close");
  c.clipboardHint = label("*[CTRL+C]: Copy the contents of a list to a clipboard by CSV format.", false);

  placeFromTemplate();
  windowCalls_.SetControls({c.deviceList, c.search, c.cancel, c.status, c.password});

  connectControls();
}

// The template's places, sizes, visibility and enabled state, in tab order.
void MainDialog::placeFromTemplate() {
  const Controls& c = ui_;
  const Placement placements[] = {
      {c.deviceList, "1004", 13, 18, 408, 241, true, true},
      {c.search, "1000", 430, 17, 42, 14, true, true},
      {c.cancel, "1001", 485, 17, 40, 14, true, false},
      {c.passwordLabel, "1025", 446, 35, 51, 8, true, true},
      {c.password, "1015", 446, 47, 62, 14, true, true},
      {c.openGroup, "1026", 429, 66, 111, 39, true, true},
      {c.openViewer, "1023", 446, 77, 80, 10, true, true},
      {c.openSetting, "1024", 446, 90, 80, 10, true, true},
      {c.updateGroup, "1027", 427, 114, 112, 69, false, true},
      {c.batchAutoFocus, "1045", 429, 113, 110, 17, true, true},
      {c.updatePath, "1020", 430, 128, 61, 15, false, true},
      {c.updateFolder, "1021", 495, 129, 26, 14, false, true},
      {c.updateStart, "1019", 432, 150, 45, 13, false, false},
      {c.updateCancel, "1032", 486, 150, 46, 13, false, false},
      {c.updateProgress, "1033", 431, 166, 104, 13, false, true},
      {c.status, "1018", 431, 187, 112, 36, true, true},
      {c.status2, "1034", 431, 227, 113, 17, true, true},
      {c.close, "1", 461, 248, 50, 14, true, true},
      {c.clipboardHint, "1029", 13, 259, 408, 8, true, true},
  };
  // The radio pair has no tab stop: a click gives it the focus, Tab passes
  // it by.  Labels, groups and the progress bar take no focus at all.
  for (QWidget* w : {static_cast<QWidget*>(c.openViewer), static_cast<QWidget*>(c.openSetting)})
    w->setFocusPolicy(Qt::ClickFocus);
  for (QWidget* w : {static_cast<QWidget*>(c.passwordLabel), static_cast<QWidget*>(c.openGroup),
                     static_cast<QWidget*>(c.updateGroup), static_cast<QWidget*>(c.updateProgress),
                     static_cast<QWidget*>(c.status), static_cast<QWidget*>(c.status2),
                     static_cast<QWidget*>(c.clipboardHint)})
    w->setFocusPolicy(Qt::NoFocus);
  QWidget* previous = nullptr;
  for (const Placement& p : placements) {
    QWidget* w = p.control;
    w->setObjectName(QString::fromLatin1(p.objectName));
    w->setGeometry(DluToPixelsX(p.x), DluToPixelsY(p.y), DluToPixelsX(p.cx), DluToPixelsY(p.cy));
    w->setVisible(p.visible);
    w->setEnabled(p.enabled);
    if (w->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  // Group boxes lie under the controls placed on them.
  c.openGroup->lower();
  c.updateGroup->lower();
  // For assistive technology, the label names the password edit.
  c.passwordLabel->setBuddy(c.password);
}

void MainDialog::connectControls() {
  const Controls& c = ui_;
  connect(c.search, &QPushButton::clicked, this, &MainDialog::startSearch);
  connect(c.cancel, &QPushButton::clicked, this, &MainDialog::cancelSearch);
  connect(c.close, &QPushButton::clicked, this, &MainDialog::closeWindow);
  connect(c.batchAutoFocus, &QPushButton::clicked, this, &MainDialog::batchAutoFocus);
  connect(c.password, &QLineEdit::textChanged, this, &MainDialog::keepPassword);
  connect(c.deviceList, &DeviceListView::doubleClicked, this, &MainDialog::openSelectedCameraPage);
  connect(c.deviceList, &DeviceListView::columnClicked, this, &MainDialog::sortByColumn);
  connect(c.deviceList, &DeviceListView::contextMenuRequested, this, &MainDialog::showListMenu);
  // CTRL+C in the list copies it as CSV; SHIFT and ALT do not matter.  Of
  // the desktop's Copy keys (QKeySequence::Copy) only CTRL+C: CTRL+Insert
  // and the Copy key copy nothing here.
  auto* copy = new QAction(this);
  const QList<QKeySequence> keys = {
      QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
      QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_C)};
  copy->setShortcuts(keys);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &MainDialog::copyListAsCsv);
  c.deviceList->addAction(copy);
}

// The window menu lives in the program's own hands: a small button in the
// top-left corner of the client area and a right click on the background.
// Its items read English until the language is known (setUp names them
// anew and adds View Help and About).
void MainDialog::createWindowMenu() {
  windowMenu_ = new QMenu(this);
  windowMenu_->setObjectName("systemMenu");
  const auto add = [this](UiTextId text, const char* name, void (MainDialog::*slot)()) {
    QAction* action = windowMenu_->addAction(QString::fromUtf8(UiText(text, kEnglish)));
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("uiText", static_cast<int>(text));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  menuActions_.restore = add(TXT_MENU_RESTORE, "restore", &MainDialog::showNormal);
  menuActions_.minimize = add(TXT_MENU_MINIMIZE, "minimize", &MainDialog::showMinimized);
  menuActions_.maximize = add(TXT_MENU_MAXIMIZE, "maximize", &MainDialog::showMaximized);
  // Ends the window as the close box does; called directly, so that nothing
  // that holds the window system's close requests can swallow it.
  menuActions_.close = add(TXT_MENU_CLOSE, "close", &MainDialog::closeWindow);
  connect(windowMenu_, &QMenu::aboutToShow, this, &MainDialog::updateWindowMenu);
  windowMenuButton_ = new QToolButton(this);
  windowMenuButton_->setObjectName("systemMenuButton");
  windowMenuButton_->setIcon(icon_);
  windowMenuButton_->setAutoRaise(true);
  windowMenuButton_->setFocusPolicy(Qt::NoFocus);
  windowMenuButton_->setGeometry(2, 2, 24, 24);
  windowMenuButton_->setMenu(windowMenu_);
  windowMenuButton_->setPopupMode(QToolButton::InstantPopup);
}

bool MainDialog::setUp() {
  showOpenMode();
  state_.UiLanguage = kEnglish;
  state_.UiLanguage = DetectUiLanguage(services_.localeLanguageName);
  const UiLanguageIndex language = state_.UiLanguage;
  nameWindowMenu(language);
  setWindowIcon(icon_);
  // Without the sockets layer the window stays as its template made it.
  switch (services_.startup.windowStart()) {
    case StartupChecks::Sockets::Ready:
      break;
    case StartupChecks::Sockets::NotStarted:
      showBox(UiText(TXT_WINSOCK_INIT_FAILED, language), MessageIcon::Exclamation);
      return false;
    case StartupChecks::Sockets::WrongVersion:
      showBox(UiText(TXT_WINSOCK_VERSION, language), MessageIcon::Exclamation);
      return false;
  }
  for (const DeviceListColumn& column : DeviceListColumns(language))
    ui_.deviceList->InsertColumn(column.index, QString::fromUtf8(column.title), column.width,
                                 column.centred ? DeviceListView::Align::Center : DeviceListView::Align::Left);
  state_.m_sortModel = state_.m_sortAddress = state_.m_sortMask = state_.m_sortVersion = SortInactive;
  state_.m_openMode = 0;
  showOpenMode();
  // An older platform's masking character is "*" in English.
  if (!services_.startup.currentPlatform() && language == kEnglish)
    ui_.password->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  setTexts(language);
  // Batch auto focus and the second status line are never shown.
  ui_.batchAutoFocus->setVisible(false);
  ui_.status2->setVisible(false);
  setWindowTitle(QString::fromUtf8(UiText(TXT_TITLE, language)));
  // The focus goes to the first control with a tab stop, the list.
  ui_.deviceList->setFocus();
  return true;
}

// The window menu in the window's language: its items named anew, View
// Help and About added; Qt's own texts (the password edit's context menu, the
// standard buttons) in the same language, and the dialog's fonts in every
// menu.
void MainDialog::nameWindowMenu(UiLanguageIndex language) {
  InstallQtTranslations(language);
  windowMenu_->setFont(DialogFont());
  for (QAction* action : windowMenu_->actions())
    if (const QVariant text = action->property("uiText"); text.isValid())
      action->setText(QString::fromUtf8(UiText(static_cast<UiTextId>(text.toInt()), language)));
  if (!menuActions_.viewHelp && *UiText(TXT_VIEW_HELP, language)) {
    windowMenu_->addSeparator();
    menuActions_.viewHelp = windowMenu_->addAction(QString::fromUtf8(UiText(TXT_VIEW_HELP, language)));
    menuActions_.viewHelp->setObjectName("viewHelp");
    connect(menuActions_.viewHelp, &QAction::triggered, this, &MainDialog::openReadme);
  }
  if (!menuActions_.about && *UiText(TXT_ABOUT, language)) {
    menuActions_.about = windowMenu_->addAction(QString::fromUtf8(UiText(TXT_ABOUT, language)));
    menuActions_.about->setObjectName("about");
    connect(menuActions_.about, &QAction::triggered, this, &MainDialog::showAboutBox);
  }
}

// Every text of the window in its language.
void MainDialog::setTexts(UiLanguageIndex language) {
  ui_.status->SetWindowText(UiText(TXT_ENTER_PASSWORD, language));
  ui_.clipboardHint->SetWindowText(UiText(TXT_CLIPBOARD_HINT, language));
  ui_.close->setText(QString::fromUtf8(UiText(TXT_CLOSE, language)));
  ui_.search->setText(QString::fromUtf8(UiText(TXT_SEARCH, language)));
  ui_.cancel->setText(QString::fromUtf8(UiText(TXT_CANCEL, language)));
  ui_.openGroup->setTitle(QString::fromUtf8(UiText(TXT_OPEN_IE, language)));
  ui_.openViewer->setText(QString::fromUtf8(UiText(TXT_BUILTIN_VIEWER, language)));
  ui_.openSetting->setText(QString::fromUtf8(UiText(TXT_SETTING_PAGE, language)));
  ui_.batchAutoFocus->setText(QString::fromUtf8(UiText(TXT_BATCH_AUTO_FOCUS, language)));
  ui_.deviceList->setAccessibleName(QString::fromUtf8(UiText(TXT_ACCESSIBLE_DEVICE_LIST, language)));
  windowMenuButton_->setAccessibleName(QString::fromUtf8(UiText(TXT_ACCESSIBLE_WINDOW_MENU, language)));
}

void MainDialog::showBox(const std::string& text, MessageIcon icon) {
  services_.showMessageBox(this, {text, UiText(TXT_TITLE, state_.UiLanguage), icon, ui_.cancel});
}

void MainDialog::readOpenMode() {
  state_.m_openMode = ui_.openViewer->isChecked() ? 0 : ui_.openSetting->isChecked() ? 1 : -1;
}

void MainDialog::showOpenMode() {
  // Unchecking needs the pair's exclusivity lifted for a moment.
  for (QRadioButton* b : {ui_.openViewer, ui_.openSetting}) b->setAutoExclusive(false);
  ui_.openViewer->setChecked(state_.m_openMode == 0);
  ui_.openSetting->setChecked(state_.m_openMode == 1);
  for (QRadioButton* b : {ui_.openViewer, ui_.openSetting}) b->setAutoExclusive(true);
}

// Each keystroke converts the whole password again, through wiped buffers.
void MainDialog::keepPassword() {
  std::string typed = QtWindowCalls::PasswordText(*ui_.password);
  state_.m_adminPassword.Set(typed);
  WipeString(typed);
}

// The keyboard filter: Enter and Escape are swallowed whichever control of
// this dialog has the focus.  Dialogs that this one opens handle them first.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
    }
  }
  // The password edit's own menu, as the edit makes it, in the dialog's font
  // (a popup takes the platform's font, whose Japanese face is fixed-width).
  if (event->type() == QEvent::ContextMenu && watched == ui_.password) {
    auto* edit = static_cast<QLineEdit*>(watched);
    QMenu* menu = edit->createStandardContextMenu();
    menu->setObjectName("passwordEditMenu");
    menu->setFont(DialogFont());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Closing: the Close button, the close box, the window menu's Close and
// Alt+F4 all end the dialog the same way, accepted.  A search that still
// runs is stopped first, in this order: ask it to cancel, stop the window
// calls from doing real work (no message box, no exchange not yet begun),
// keep answering its pending calls until it has finished its pass, join it.
//
// A close that comes while a message box is up (the window system's close
// request, a screen reader's press on Close, the window menu's Close) runs
// inside the box's own event loop, on top of the worker's window call that
// waits for it: waiting for the worker there would wait for ever.  The search is told to stop, the box is
// dismissed, and the close is done again once the box's loop has returned.
void MainDialog::closeWindow() {
  if (ended_) return;
  if (MessageBoxShown()) {
    state_.m_stop.RequestCancel();
    state_.m_stop.BeginClosing();
    DismissMessageBoxes();
    if (!closeDeferred_) {
      closeDeferred_ = true;
      QTimer::singleShot(10, this, [this] {
        closeDeferred_ = false;
        closeWindow();
      });
    }
    return;
  }
  readOpenMode();
  stopWorker();
  ended_ = true;
  done(QDialog::Accepted);
}

void MainDialog::closeEvent(QCloseEvent* event) {
  closeWindow();
  // A close put off until a box has gone leaves the window up until then.
  if (ended_)
    event->accept();
  else
    event->ignore();
}

void MainDialog::stopWorker() {
  if (!worker_.joinable()) return;
  state_.m_stop.RequestCancel();
  state_.m_stop.BeginClosing();  // also ends a camera exchange in flight
  // Answer the worker's window calls until it has finished its pass.  The
  // loop sleeps until an event comes; the timer looks at the flag as well, so
  // the wait ends even when the worker's last act posts nothing.
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!workerRunning_.load()) loop.quit();
  });
  poll.start(10);
  if (workerRunning_.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // A close that arrived while the loop ran has joined the worker already.
  if (worker_.joinable()) worker_.join();
}

void MainDialog::paintEvent(QPaintEvent* event) {
  if (isMinimized()) {
    QPainter painter(this);
    const int iconSize = 32;
    painter.fillRect(rect(), palette().window());
    icon_.paint(&painter, (width() - iconSize + 1) / 2, (height() - iconSize + 1) / 2, iconSize, iconSize);
    return;
  }
  QDialog::paintEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  windowMenu_->popup(event->globalPos());
  event->accept();
}
