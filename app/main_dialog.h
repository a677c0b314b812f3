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

#include "app/desktop_services.h"
#include "app/main_dialog_state.h"
#include "app/qt_window_calls.h"
#include "discovery/search_plan.h"

class QMenu;
class QToolButton;

class MainDialog : public QDialog {
  Q_OBJECT
 public:
  // `services`: what the dialog asks of the system and the desktop.
  explicit MainDialog(QWidget* parent = nullptr, DesktopServices services = {});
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

  // Message-map handlers.
  void OnSysCommand(unsigned id);
  void OnBnClickedSearch();
  void OnBnClickedCancelSearch();
  void OnDblclkDeviceList();
  void OnEnChangeAdminPassword();
  void OnColumnclickDeviceList(int column);
  void OnSize(int cx, int cy);
  void OnRclickDeviceList(QPoint globalPos);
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
  // The worker's whole run: the search on `io`, then the io let go.
  void SearchThreadProc(std::unique_ptr<discovery::DiscoveryIo> io);

  void CreateControls();
  void SetDlgItemText(int id, const char* text);
  void ShowDlgItem(int id, bool show);
  void StopWorker();
  void ApplyMinimumSize();
  // A message box owned by the dialog, caption TXT_TITLE in its language.
  void ShowBox(const std::string& text, MessageIcon icon);

  const DesktopServices services_;
  QMap<int, QWidget*> controls_;
  QMenu* systemMenu_ = nullptr;
  QToolButton* systemMenuButton_ = nullptr;
  QtWindowCalls windowCalls_;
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
