// The main dialog: owns every piece of the program's state (inherited from
// MainDialogState) and routes each event of its controls to the handler that
// owns it.  The handlers are defined beside the subsystem they serve:
//   tk_g6_ip_search_dlg.cpp  controls, initialisation, keys, closing, window calls
//   dlg_search.cpp           Search, Cancel, the worker and the list refresh
//   dlg_camera.cpp           camera exchanges, firmware versions, batch auto focus
//   dlg_devicelist.cpp       sorting, CSV copy, camera pages, context menu
//   dlg_window.cpp           layout, minimum size, window menu, About, Readme
#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <atomic>
#include <string>
#include <thread>

#include "model/dialog_state.h"
#include "model/dialog_window.h"

class DeviceListCtrl;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

// A static text control that keeps the exact text it was given (a carriage
// return included) while it shows a carriage return as a line break.
class StaticText;

class CTk_g6_ip_searchDlg : public QDialog, public MainDialogState, private DialogWindow {
  Q_OBJECT
 public:
  explicit CTk_g6_ip_searchDlg(QWidget* parent = nullptr);
  ~CTk_g6_ip_searchDlg() override;

  // Creates the controls, runs the initialisation and the dialog modally.
  int DoModal();
  // Creates the controls of the template and runs OnInitDialog (tests use
  // this and then show the dialog).
  bool Create();

  QWidget* GetDlgItem(int id) const { return controls_.value(id, nullptr); }
  DeviceListCtrl& m_deviceList;
  QIcon m_hIcon;
  QMenu* SystemMenu() const { return systemMenu_; }
  bool IsSearchRunning() const { return workerRunning_.load(); }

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

  // The search worker's pieces (dlg_search.cpp, dlg_camera.cpp).
  void RefreshDeviceList(bool queryVersions);
  int RunSearch();
  static unsigned SearchThreadProc(CTk_g6_ip_searchDlg* dialog);
  void EnumerateNics();
  void QueryCamera(int deviceIndex, const char* parameter, char* value, size_t valueCapacity);
  bool QueryFirmwareVersion(int deviceIndex);

  // Sorting (dlg_devicelist.cpp).
  void SortByModel();
  void SortByAddress();
  void SortByMask();
  void SortByVersion();
  void RewriteDeviceRows();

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
  // DialogWindow: each call runs on the user-interface thread.
  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  int InsertItem(int row, const std::string& text) override;
  std::string GetStatusText() override;
  void SetStatusText(const std::string& text) override;
  std::string GetPasswordEditText() override;
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  void SetSearchControls(bool searching) override;
  template <typename F>
  void RunOnUiThread(F&& work);
  void HoldListPainting();
  static constexpr int kListPaintIntervalMs = 50;

  void CreateControls();
  void BuildSystemMenu();
  void SetDlgItemText(int id, const char* text);
  void ShowDlgItem(int id, bool show);
  void EnableDlgItem(int id, bool enable);
  void StopWorker();
  void ApplyMinimumSize();

  QMap<int, QWidget*> controls_;
  QMenu* systemMenu_ = nullptr;
  QToolButton* systemMenuButton_ = nullptr;
  std::thread worker_;
  std::atomic<bool> workerRunning_{false};
  bool created_ = false;
  bool ended_ = false;
};
