// The main window: the camera list with its search, password and page
// controls.  It owns the program's state (MainDialogState) and the window
// door that the search worker goes through (QtWindowCalls); each slot hands
// its event to the subsystem that decides.  The slots are defined beside
// what they serve:
//   main_dialog.cpp          controls, set-up, keys, closing
//   main_dialog_search.cpp   Search, Cancel and the search worker
//   main_dialog_camera.cpp   batch auto focus
//   main_dialog_list.cpp     sorting, CSV copy, camera pages, context menu
//   main_dialog_frame.cpp    layout, minimum size, window menu
//   about_box.cpp            the About box and the Readme
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <atomic>
#include <memory>
#include <thread>

#include "app/desktop_services.h"
#include "app/dialog_layout.h"
#include "window/main_dialog_state.h"
#include "app/qt_window_calls.h"
#include "discovery/search_plan.h"

class DeviceListView;
class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class StaticText;

class MainDialog : public QDialog {
  Q_OBJECT
 public:
  // The controls, in tab order.  Their object names are the window's
  // stable control numbers (1000 for Search, ...), which scripts and
  // accessibility tools see.
  struct Controls {
    DeviceListView* deviceList = nullptr;
    QPushButton* search = nullptr;
    QPushButton* cancel = nullptr;
    StaticText* passwordLabel = nullptr;
    QLineEdit* password = nullptr;
    QGroupBox* openGroup = nullptr;  // "IE Open": which page a camera opens
    QRadioButton* openViewer = nullptr;
    QRadioButton* openSetting = nullptr;
    // Never shown: the update group and its controls, Batch auto focus and
    // the second status line.
    QGroupBox* updateGroup = nullptr;
    QPushButton* batchAutoFocus = nullptr;
    QLineEdit* updatePath = nullptr;
    QPushButton* updateFolder = nullptr;
    QPushButton* updateStart = nullptr;
    QPushButton* updateCancel = nullptr;
    QProgressBar* updateProgress = nullptr;
    StaticText* status = nullptr;
    StaticText* status2 = nullptr;
    QPushButton* close = nullptr;
    StaticText* clipboardHint = nullptr;
  };

  // The window menu's commands, one action each.
  struct WindowMenuActions {
    QAction* restore = nullptr;
    QAction* minimize = nullptr;
    QAction* maximize = nullptr;
    QAction* close = nullptr;
    QAction* viewHelp = nullptr;  // null when the language has no such text
    QAction* about = nullptr;     // likewise
  };

  // `services`: what the window asks of the system and the desktop.  The
  // controls are made here, with the template's texts.
  explicit MainDialog(DesktopServices services = {}, QWidget* parent = nullptr);
  ~MainDialog() override;

  // Sets the window up in the user's language: the window menu's items, the
  // list's columns, every text.  When the start-up checks fail it says so
  // and stops early, returning false: the window keeps the template's texts.
  bool setUp();

  const Controls& controls() const { return ui_; }
  DeviceListView& deviceList() const { return *ui_.deviceList; }
  QMenu* windowMenu() const { return windowMenu_; }
  const WindowMenuActions& windowMenuActions() const { return menuActions_; }
  // Everything the program knows: the language, the password, the radio
  // choice, the row count and sort states, the search with its table.
  MainDialogState& state() { return state_; }
  const MainDialogState& state() const { return state_; }
  bool isSearchRunning() const { return workerRunning_.load(); }

 public slots:
  void startSearch();
  void cancelSearch();
  // The page of the selected camera, as the radio pair chooses it.
  void openSelectedCameraPage();
  void sortByColumn(int column);
  void copyListAsCsv();
  void showListMenu(QPoint globalPos);
  void batchAutoFocus();
  void showAboutBox();
  void openReadme();

 protected:
  void reject() override { closeWindow(); }
  void accept() override { closeWindow(); }
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private slots:
  void keepPassword();

 private:
  void createControls();
  void placeFromTemplate();
  void connectControls();
  void nameWindowMenu(model::UiLanguageIndex language);
  void setTexts(model::UiLanguageIndex language);
  void createWindowMenu();
  // Every way of closing ends here: the search is stopped, the window ends.
  void closeWindow();
  // The radio pair read into the state's open mode, or checked from it.
  void readOpenMode();
  void showOpenMode();
  // The search worker's whole run: the search on `io`, then the io let go.
  void runSearchWorker(std::unique_ptr<discovery::DiscoveryIo> io);
  void stopWorker();
  void placeControls(QSize client);
  QWidget* rightColumnControl(RightColumn control) const;
  void applyMinimumSize();
  // applyMinimumSize once the window system's events in hand are handled.
  void scheduleMinimumSize();
  void updateWindowMenu();
  // A message box owned by the window, its caption the title in the
  // window's language.
  void showBox(const std::string& text, MessageIcon icon);

  const DesktopServices services_;
  const QIcon icon_;
  MainDialogState state_;
  Controls ui_;
  WindowMenuActions menuActions_;
  QMenu* windowMenu_ = nullptr;
  QToolButton* windowMenuButton_ = nullptr;
  QtWindowCalls windowCalls_;
  discovery::SearchPlan searchPlan_;
  std::thread worker_;
  std::atomic<bool> workerRunning_{false};
  bool ended_ = false;
  bool closeDeferred_ = false;  // a close waits for a message box to go
  bool minimumSizeScheduled_ = false;
  // The frame of the window in its normal state, once the window system has
  // reported it (none: not yet).
  QMargins normalFrame_;
  // The column the list was last sorted by (-1: none) and its direction.
  int sortIndicatorColumn_ = -1;
  bool sortIndicatorAscending_ = true;
  // The port-80 notices (no permission, the port held by another program)
  // are shown once each per program run.
  bool port80NoticeShown_ = false;
  bool port80InUseNoticeShown_ = false;
};
