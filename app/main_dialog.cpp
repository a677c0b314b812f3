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

#include "app/app_icon.h"
#include "app/device_list_view.h"
#include "app/dialog_font.h"
#include "app/message_box.h"
#include "app/resource.h"
#include "app/static_text.h"
#include "app/status_line_accessible.h"
#include "camera/secret_buffer.h"
#include "model/list_columns.h"
#include "platform/os_version.h"
#include "platform/sockets_layer.h"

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

}  // namespace

namespace {

enum class Kind { List, Button, Label, LabelWrap, Edit, PasswordEdit, Group, Radio, Progress };

struct ControlTemplate {
  int id;
  Kind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
  bool visible;
  bool enabled;
};

// IDD_MAIN_DIALOG, in template order, which is also the tab order.
constexpr ControlTemplate kMainDialogTemplate[] = {
    {IDC_DEVICE_LIST, Kind::List, "", 13, 18, 408, 241, true, true},
    {IDC_SEARCH, Kind::Button, "Search", 430, 17, 42, 14, true, true},
    {IDC_CANCEL_SEARCH, Kind::Button, "Cancel", 485, 17, 40, 14, true, false},
    {IDC_PASSWORD_LABEL, Kind::Label, "admin password", 446, 35, 51, 8, true, true},
    {IDC_ADMIN_PASSWORD, Kind::PasswordEdit, "", 446, 47, 62, 14, true, true},
    {IDC_IE_OPEN_GROUP, Kind::Group, "IE Open", 429, 66, 111, 39, true, true},
    {IDC_OPEN_VIEWER, Kind::Radio, "Built-in viewer", 446, 77, 80, 10, true, true},
    {IDC_OPEN_SETTING, Kind::Radio, "Setting page", 446, 90, 80, 10, true, true},
    {IDC_UPDATE_GROUP, Kind::Group, "Update", 427, 114, 112, 69, false, true},
    {IDC_BATCH_AUTO_FOCUS, Kind::Button, "Batch auto focus", 429, 113, 110, 17, true, true},
    {IDC_UPDATE_PATH, Kind::Edit, "", 430, 128, 61, 15, false, true},
    {IDC_UPDATE_FOLDER, Kind::Button, "Folder", 495, 129, 26, 14, false, true},
    {IDC_UPDATE_START, Kind::Button, "Update", 432, 150, 45, 13, false, false},
    {IDC_UPDATE_CANCEL, Kind::Button, "Cancel", 486, 150, 46, 13, false, false},
    {IDC_UPDATE_PROGRESS, Kind::Progress, "", 431, 166, 104, 13, false, true},
    {IDC_STATUS_TEXT, Kind::LabelWrap, "", 431, 187, 112, 36, true, true},
    {IDC_STATUS_TEXT2, Kind::LabelWrap, "", 431, 227, 113, 17, true, true},
    {IDOK, Kind::Button, "Close", 461, 248, 50, 14, true, true},
    {IDC_CLIPBOARD_HINT, Kind::Label, "*[CTRL+C]: Copy the contents of a list to a clipboard by CSV format.", 13, 259,
     408, 8, true, true},
};

constexpr int kDialogWidthDlu = 553;
constexpr int kDialogHeightDlu = 271;

}  // namespace

MainDialog::MainDialog(QWidget* parent, DesktopServices services)
    : QDialog(parent),
      m_deviceList(*new DeviceListCtrl(this)),
      m_hIcon(LoadAppIcon()),
      services_(std::move(services)),
      windowCalls_(*this, m_deviceList, m_state, services_.showMessageBox) {
  m_state.windowCalls = &windowCalls_;
  setObjectName("IDD_MAIN_DIALOG");
  setWindowTitle("NORVA IP Camera Utility");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  // An 8-point sans at 96 DPI: the template's sizes were made for it.
  setFont(DialogFont());
}

MainDialog::~MainDialog() {
  StopWorker();
  qApp->removeEventFilter(this);
}

void MainDialog::CreateControls() {
  QWidget* previous = nullptr;
  for (const ControlTemplate& t : kMainDialogTemplate) {
    QWidget* w = nullptr;
    switch (t.kind) {
      case Kind::List:
        w = &m_deviceList;
        break;
      case Kind::Button: {
        auto* b = new QPushButton(QString::fromUtf8(t.text), this);
        b->setAutoDefault(false);
        w = b;
        break;
      }
      case Kind::Label:
      case Kind::LabelWrap: {
        auto* l = new StaticText(this);
        // Marked before anything asks assistive technology about it.
        if (t.id == IDC_STATUS_TEXT) MarkAsStatusLine(l);
        l->SetWindowText(t.text);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(t.kind == Kind::LabelWrap);
        w = l;
        break;
      }
      case Kind::Edit:
        w = new QLineEdit(this);
        break;
      case Kind::PasswordEdit: {
        auto* e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        w = e;
        break;
      }
      case Kind::Group:
        w = new QGroupBox(QString::fromUtf8(t.text), this);
        break;
      case Kind::Radio:
        w = new QRadioButton(QString::fromUtf8(t.text), this);
        // The radio pair has no tab stop: a click gives it the focus, Tab
        // passes it by.
        w->setFocusPolicy(Qt::ClickFocus);
        break;
      case Kind::Progress:
        w = new QProgressBar(this);
        break;
    }
    w->setObjectName(QString::number(t.id));
    w->setGeometry(DluToPixelsX(t.x), DluToPixelsY(t.y), DluToPixelsX(t.cx), DluToPixelsY(t.cy));
    w->setVisible(t.visible);
    w->setEnabled(t.enabled);
    if (t.kind == Kind::Group || t.kind == Kind::Label || t.kind == Kind::LabelWrap || t.kind == Kind::Progress)
      w->setFocusPolicy(Qt::NoFocus);
    if (previous && w->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, w);
    if (w->focusPolicy() != Qt::NoFocus) previous = w;
    controls_.insert(t.id, w);
  }
  // Group boxes lie under the controls placed on them.
  for (int id : {IDC_IE_OPEN_GROUP, IDC_UPDATE_GROUP}) controls_[id]->lower();
  // For assistive technology, the label names the password edit.
  static_cast<QLabel*>(controls_[IDC_PASSWORD_LABEL])->setBuddy(controls_[IDC_ADMIN_PASSWORD]);
  windowCalls_.SetControls({controls_[IDC_SEARCH], controls_[IDC_CANCEL_SEARCH],
                            static_cast<StaticText*>(controls_[IDC_STATUS_TEXT]),
                            static_cast<QLineEdit*>(controls_[IDC_ADMIN_PASSWORD])});

  connect(static_cast<QPushButton*>(controls_[IDC_SEARCH]), &QPushButton::clicked, this,
          &MainDialog::OnBnClickedSearch);
  connect(static_cast<QPushButton*>(controls_[IDC_CANCEL_SEARCH]), &QPushButton::clicked, this,
          &MainDialog::OnBnClickedCancelSearch);
  connect(static_cast<QPushButton*>(controls_[IDOK]), &QPushButton::clicked, this, &MainDialog::OnOK);
  connect(static_cast<QPushButton*>(controls_[IDC_BATCH_AUTO_FOCUS]), &QPushButton::clicked, this,
          &MainDialog::OnBatchAutoFocus);
  connect(static_cast<QLineEdit*>(controls_[IDC_ADMIN_PASSWORD]), &QLineEdit::textChanged, this,
          &MainDialog::OnEnChangeAdminPassword);
  connect(&m_deviceList, &DeviceListCtrl::doubleClicked, this, &MainDialog::OnDblclkDeviceList);
  connect(&m_deviceList, &DeviceListCtrl::columnClicked, this, &MainDialog::OnColumnclickDeviceList);
  connect(&m_deviceList, &DeviceListCtrl::contextMenuRequested, this, &MainDialog::OnRclickDeviceList);
  connect(&m_deviceList, &DeviceListCtrl::keyDown, this, &MainDialog::OnKeydownDeviceList);

  // The window menu lives in the program's own hands: a small button in the
  // top-left corner of the client area and a right click on the background.
  systemMenu_ = new QMenu(this);
  systemMenu_->setObjectName("systemMenu");
  const struct {
    UiTextId text;
    unsigned command;
  } standardItems[] = {{TXT_MENU_RESTORE, SC_RESTORE},
                       {TXT_MENU_MINIMIZE, SC_MINIMIZE},
                       {TXT_MENU_MAXIMIZE, SC_MAXIMIZE},
                       {TXT_MENU_CLOSE, SC_CLOSE}};
  for (const auto& item : standardItems) {
    // English until the language is known (OnInitDialog names them anew).
    QAction* action = systemMenu_->addAction(QString::fromUtf8(UiText(item.text, kEnglish)));
    action->setProperty("uiText", static_cast<int>(item.text));
    const unsigned command = item.command;
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
  }
  systemMenuButton_ = new QToolButton(this);
  systemMenuButton_->setObjectName("systemMenuButton");
  systemMenuButton_->setIcon(m_hIcon);
  systemMenuButton_->setAutoRaise(true);
  systemMenuButton_->setFocusPolicy(Qt::NoFocus);
  systemMenuButton_->setGeometry(2, 2, 24, 24);
  systemMenuButton_->setMenu(systemMenu_);
  systemMenuButton_->setPopupMode(QToolButton::InstantPopup);

  resize(DluToPixelsX(kDialogWidthDlu), DluToPixelsY(kDialogHeightDlu));
}

bool MainDialog::Create() {
  if (!created_) {
    created_ = true;
    CreateControls();
    qApp->installEventFilter(this);
  }
  return OnInitDialog();
}

int MainDialog::DoModal() {
  Create();
  return exec();
}

bool MainDialog::OnInitDialog() {
  UpdateData(false);
  m_state.UiLanguage = kEnglish;
  m_state.UiLanguage = DetectUiLanguage(services_.localeLanguageName);
  // Qt's own texts (the password edit's context menu, the standard
  // buttons) in the same language, and the dialog's fonts in every menu.
  InstallQtTranslations(m_state.UiLanguage);
  if (systemMenu_) systemMenu_->setFont(DialogFont());
  if (systemMenu_)
    for (QAction* action : systemMenu_->actions())
      if (const QVariant text = action->property("uiText"); text.isValid())
        action->setText(QString::fromUtf8(UiText(static_cast<UiTextId>(text.toInt()), m_state.UiLanguage)));
  if (systemMenu_) {
    if (*UiText(TXT_VIEW_HELP, m_state.UiLanguage)) {
      systemMenu_->addSeparator();
      QAction* help = systemMenu_->addAction(QString::fromUtf8(UiText(TXT_VIEW_HELP, m_state.UiLanguage)));
      help->setData(IDM_VIEW_HELP);
      connect(help, &QAction::triggered, this, [this] { OnSysCommand(IDM_VIEW_HELP); });
    }
    if (*UiText(TXT_ABOUT, m_state.UiLanguage)) {
      QAction* about = systemMenu_->addAction(QString::fromUtf8(UiText(TXT_ABOUT, m_state.UiLanguage)));
      about->setData(IDM_ABOUTBOX);
      connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
  }
  setWindowIcon(m_hIcon);
  // Without the sockets layer the dialog stays as its template made it.
  const platform::SocketsLayerStart start = services_.startSocketsLayer(0x0101);
  if (start.result != 0) {
    ShowBox(UiText(TXT_WINSOCK_INIT_FAILED, m_state.UiLanguage), MessageIcon::Exclamation);
    return false;
  }
  if (start.version != 0x0101) {
    ShowBox(UiText(TXT_WINSOCK_VERSION, m_state.UiLanguage), MessageIcon::Exclamation);
    platform::CleanupSocketsLayer();
    return false;
  }
  for (const DeviceListColumn& column : DeviceListColumns(m_state.UiLanguage))
    m_deviceList.InsertColumn(column.index, QString::fromUtf8(column.title), column.width,
                              column.centred ? DeviceListCtrl::Align::Center : DeviceListCtrl::Align::Left);
  m_state.m_sortModel = m_state.m_sortAddress = m_state.m_sortMask = m_state.m_sortVersion = SortInactive;
  m_state.m_openMode = 0;
  UpdateData(false);
  // An older platform's masking character is "*" in English.
  const platform::OsVersion version = services_.osVersion();
  if (!(version.ntFamily && version.major >= 6) && m_state.UiLanguage == kEnglish)
    controls_[IDC_ADMIN_PASSWORD]->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  SetDlgItemText(IDC_STATUS_TEXT, UiText(TXT_ENTER_PASSWORD, m_state.UiLanguage));
  SetDlgItemText(IDC_CLIPBOARD_HINT, UiText(TXT_CLIPBOARD_HINT, m_state.UiLanguage));
  SetDlgItemText(IDOK, UiText(TXT_CLOSE, m_state.UiLanguage));
  SetDlgItemText(IDC_SEARCH, UiText(TXT_SEARCH, m_state.UiLanguage));
  SetDlgItemText(IDC_CANCEL_SEARCH, UiText(TXT_CANCEL, m_state.UiLanguage));
  SetDlgItemText(IDC_IE_OPEN_GROUP, UiText(TXT_OPEN_IE, m_state.UiLanguage));
  SetDlgItemText(IDC_OPEN_VIEWER, UiText(TXT_BUILTIN_VIEWER, m_state.UiLanguage));
  SetDlgItemText(IDC_OPEN_SETTING, UiText(TXT_SETTING_PAGE, m_state.UiLanguage));
  SetDlgItemText(IDC_BATCH_AUTO_FOCUS, UiText(TXT_BATCH_AUTO_FOCUS, m_state.UiLanguage));
  m_deviceList.setAccessibleName(QString::fromUtf8(UiText(TXT_ACCESSIBLE_DEVICE_LIST, m_state.UiLanguage)));
  if (systemMenuButton_)
    systemMenuButton_->setAccessibleName(QString::fromUtf8(UiText(TXT_ACCESSIBLE_WINDOW_MENU, m_state.UiLanguage)));
  // Batch auto focus and the second status line are never shown.
  ShowDlgItem(IDC_BATCH_AUTO_FOCUS, false);
  ShowDlgItem(IDC_STATUS_TEXT2, false);
  setWindowTitle(QString::fromUtf8(UiText(TXT_TITLE, m_state.UiLanguage)));
  // The focus goes to the first control with a tab stop, the list.
  m_deviceList.setFocus();
  return true;
}

void MainDialog::ShowBox(const std::string& text, MessageIcon icon) {
  services_.showMessageBox(this, {text, UiText(TXT_TITLE, m_state.UiLanguage), icon, controls_.value(IDC_CANCEL_SEARCH)});
}

void MainDialog::UpdateData(bool saveAndValidate) {
  auto* viewer = qobject_cast<QRadioButton*>(GetDlgItem(IDC_OPEN_VIEWER));
  auto* setting = qobject_cast<QRadioButton*>(GetDlgItem(IDC_OPEN_SETTING));
  if (!viewer || !setting) return;
  if (saveAndValidate) {
    m_state.m_openMode = viewer->isChecked() ? 0 : setting->isChecked() ? 1 : -1;
    return;
  }
  // Unchecking needs the pair's exclusivity lifted for a moment.
  viewer->setAutoExclusive(false);
  setting->setAutoExclusive(false);
  viewer->setChecked(m_state.m_openMode == 0);
  setting->setChecked(m_state.m_openMode == 1);
  viewer->setAutoExclusive(true);
  setting->setAutoExclusive(true);
}

void MainDialog::SetDlgItemText(int id, const char* text) {
  QWidget* w = GetDlgItem(id);
  const QString qtext = QString::fromUtf8(text);
  if (auto* label = qobject_cast<StaticText*>(w))
    label->SetWindowText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(qtext);
  else if (auto* group = qobject_cast<QGroupBox*>(w))
    group->setTitle(qtext);
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(qtext);
}

void MainDialog::ShowDlgItem(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void MainDialog::OnEnChangeAdminPassword() {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_ADMIN_PASSWORD));
  if (!edit) return;
  // Each keystroke converts the whole password again, through wiped buffers.
  std::string typed = QtWindowCalls::PasswordText(*edit);
  m_state.m_adminPassword.Set(typed);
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
  if (event->type() == QEvent::ContextMenu && watched == controls_[IDC_ADMIN_PASSWORD]) {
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
// Alt+F4 all end the dialog the same way, with IDOK.  A search that still
// runs is stopped first, in this order: ask it to cancel, stop the window
// calls from doing real work (no message box, no exchange not yet begun),
// keep answering its pending calls until it has finished its pass, join it.
//
// A close that comes while a message box is up (the window system's close
// request, a screen reader's press on Close, the window menu's Close) runs
// inside the box's own event loop, on top of the worker's window call that
// waits for it: waiting for the worker there would wait for ever.  The search is told to stop, the box is
// dismissed, and the close is done again once the box's loop has returned.
void MainDialog::OnOK() {
  if (ended_) return;
  if (MessageBoxShown()) {
    m_state.m_stop.RequestCancel();
    m_state.m_stop.BeginClosing();
    DismissMessageBoxes();
    if (!closeDeferred_) {
      closeDeferred_ = true;
      QTimer::singleShot(10, this, [this] {
        closeDeferred_ = false;
        OnOK();
      });
    }
    return;
  }
  UpdateData(true);
  StopWorker();
  ended_ = true;
  done(IDOK);
}

void MainDialog::OnCancel() { OnOK(); }

void MainDialog::closeEvent(QCloseEvent* event) {
  OnCancel();
  // A close put off until a box has gone leaves the window up until then.
  if (ended_)
    event->accept();
  else
    event->ignore();
}

void MainDialog::StopWorker() {
  if (!worker_.joinable()) return;
  m_state.m_stop.RequestCancel();
  m_state.m_stop.BeginClosing();  // also ends a camera exchange in flight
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
    m_hIcon.paint(&painter, (width() - iconSize + 1) / 2, (height() - iconSize + 1) / 2, iconSize, iconSize);
    return;
  }
  QDialog::paintEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (systemMenu_) systemMenu_->popup(event->globalPos());
  event->accept();
}
