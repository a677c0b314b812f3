// The main dialog: owns the program's state (m_state) and the window door
// that the search worker goes through (DialogWindowCalls), and routes each
// event of its controls to its handler.  The handlers are thin: they call
// the subsystems' free functions on the state.  They are defined beside the
// subsystem they serve:
//   tk_g6_ip_search_dlg.cpp  controls, initialisation, keys, closing
//   dlg_search.cpp           Search, Cancel and the search worker
//   dlg_camera.cpp           batch auto focus
//   dlg_devicelist.cpp       sorting, CSV copy, camera pages, context menu
//   dlg_window.cpp           layout, minimum size, window menu
//   about_dlg.cpp            the About box and the Readme
#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/dialog_window_calls.h"
#include "camera/firmware_version.h"
#include "discovery/search_run.h"
#include "model/dialog_state.h"

class QMenu;
class QToolButton;

class CTk_g6_ip_searchDlg : public QDialog {
  Q_OBJECT
 public:
  // Opens one search's sockets (the state's interface slots are filled
  // already) and gives the pass loop its clock, waits, sends and receives.
  // The program's own opens the real sockets (discovery::OpenSearchSockets).
  using SearchIoFactory = std::function<std::unique_ptr<discovery::DiscoveryIo>(model::SearchState& search)>;

  explicit CTk_g6_ip_searchDlg(QWidget* parent = nullptr);
  ~CTk_g6_ip_searchDlg() override;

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
  model::MainDialogState m_state;
  DeviceListCtrl& m_deviceList;
  QIcon m_hIcon;

  // What a search runs on and how a camera is asked, for tests: a scripted
  // search (replies, time) and scripted camera exchanges in place of the
  // sockets and the cameras.  Set before Search is clicked.
  void SetSearchIoFactoryForTests(SearchIoFactory factory) { searchIoFactory_ = std::move(factory); }
  void SetCameraExchangeForTests(camera::CameraExchange exchange) { cameraExchange_ = std::move(exchange); }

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
  static std::unique_ptr<discovery::DiscoveryIo> OpenPosixSearch(model::SearchState& search);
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
  DialogWindowCalls windowCalls_;
  SearchIoFactory searchIoFactory_ = OpenPosixSearch;
  camera::CameraExchange cameraExchange_ = camera::RealCameraExchange();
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
