// The main dialog: owns the program's state (m_state) and the window door
// that the search worker goes through (QtWindowCalls), and routes each
// event of its controls to its handler.  The handlers are thin: they call
// the subsystems' free functions on the state.  They are defined beside the
// subsystem they serve:
//   main_dialog.cpp  controls, initialisation, keys, closing
//   main_dialog_search.cpp           Search, Cancel and the search worker
//   main_dialog_camera.cpp           batch auto focus
//   main_dialog_list.cpp       sorting, CSV copy, camera pages, context menu
//   main_dialog_frame.cpp           layout, minimum size, window menu
//   about_box.cpp            the About box and the Readme
#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/main_dialog_state.h"
#include "app/qt_window_calls.h"
#include "camera/camera_exchange.h"
#include "discovery/search_plan.h"

class QMenu;
class QToolButton;

class MainDialog : public QDialog {
  Q_OBJECT
 public:
  // Opens one search's sockets (the state's interface slots are filled
  // already) and gives the pass loop its clock, waits, sends and receives.
  // The program's own opens the real sockets (discovery::OpenSearchSockets).
  using SearchIoFactory = std::function<std::unique_ptr<discovery::DiscoveryIo>(const discovery::SearchPlan& plan)>;

  explicit MainDialog(QWidget* parent = nullptr);
  ~MainDialog() override;

  // Creates the controls, runs the initialisation and the dialog modally.
  int DoModal();
  // Creates the controls of the template and runs OnInitDialog (tests use
  // this and then show the dialog).
  bool Create();

  QWidget* GetDlgItem(int id) const { return controls_.value(id, nullptr); }
  QMenu* SystemMenu() const { return systemMenu_; }
  bool IsSearchRunning() const { return workerRunning_.load(); }

  // Everything the program knows: the language, the password, the radio
  // choice, the row count and sort states, the search with its table.  Its
  // windowCalls is this dialog's window door.
  MainDialogState m_state;
  DeviceListCtrl& m_deviceList;
  QIcon m_hIcon;

  // What a search runs on and how a camera is asked, for tests: a scripted
  // search (replies, time) and scripted camera exchanges in place of the
  // sockets and the cameras.  Set before Search is clicked.
  void SetSearchIoFactoryForTests(SearchIoFactory factory) { searchIoFactory_ = std::move(factory); }
  void SetCameraConversationForTests(camera::CameraConversation conversation) {
    conversation_ = std::move(conversation);
  }

  // Message-map handlers.
  void OnSysCommand(unsigned id);
  void OnBnClickedSearch();
  void OnBnClickedCancelSearch();
  void OnDblclkDeviceList();
  void OnEnChangeAdminPassword();
  void OnColumnclickDeviceList(int column);
  void OnSize(int cx, int cy);
  void OnRclickDeviceList();
  void OnPopupIeOpen();
  void OnBatchAutoFocus();
  void OnKeydownDeviceList(int virtualKey);
  QIcon OnQueryDragIcon() const { return m_hIcon; }

  // Dialog data exchange: true reads the radio pair into m_openMode, false
  // checks the radio button that m_openMode names.
  void UpdateData(bool saveAndValidate);

  void OpenReadme();
  void RunAboutBox();

 protected:
  virtual bool OnInitDialog();
  void OnOK();
  void OnCancel();
  void reject() override { OnCancel(); }
  void accept() override { OnOK(); }
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The program's search: the real sockets, opened.
  static std::unique_ptr<discovery::DiscoveryIo> OpenPosixSearch(const discovery::SearchPlan& plan);
  // The worker's whole run: the search on `io`, then the io let go.
  void SearchThreadProc(std::unique_ptr<discovery::DiscoveryIo> io);

  void CreateControls();
  void SetDlgItemText(int id, const char* text);
  void ShowDlgItem(int id, bool show);
  void StopWorker();
  void ApplyMinimumSize();

  QMap<int, QWidget*> controls_;
  QMenu* systemMenu_ = nullptr;
  QToolButton* systemMenuButton_ = nullptr;
  QtWindowCalls windowCalls_;
  SearchIoFactory searchIoFactory_ = OpenPosixSearch;
  camera::CameraConversation conversation_ = camera::HttpConversation();
  discovery::SearchPlan searchPlan_;
  std::thread worker_;
  std::atomic<bool> workerRunning_{false};
  bool created_ = false;
  bool ended_ = false;
  bool closeDeferred_ = false;  // a close waits for a message box to go
  // The column the list was last sorted by (-1: none) and its direction.
  int sortIndicatorColumn_ = -1;
  bool sortIndicatorAscending_ = true;
  // The port-80 permission notice is shown once per program run.
  bool port80NoticeShown_ = false;
};
