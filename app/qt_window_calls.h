// The main dialog's side of the window door (window/window_calls.h): the
// search worker's calls on the list, the status line and message boxes.
// Each call is carried out on the user-interface thread while the caller
// waits (a blocking queued call); made on that thread, it runs at
// once.  Reads of list cells come from the list's own thread-safe copy of its
// texts and need no trip at all.  While the worker writes a run of cells the
// list repaints at most once a list-paint interval, and while the window
// closes no message box is shown.
//
// The bodies stand in this header: the class is the whole of the door, and
// the dialog that owns it is its only user.
#pragma once

#include <string.h>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>
#include <utility>

#include "app/device_list_view.h"
#include "window/main_dialog_state.h"
#include "app/message_box.h"
#include "app/static_text.h"
#include "window/window_calls.h"
#include "model/ui_text.h"

class QtWindowCalls : public WindowCalls {
 public:
  // The controls the calls act on besides the list; null until the dialog
  // has made them, and a call on a control that does not exist does nothing.
  struct Controls {
    DeviceListView* list = nullptr;
    QWidget* search = nullptr;
    QWidget* cancel = nullptr;
    StaticText* status = nullptr;
    QLineEdit* password = nullptr;
  };

  // `owner` is the dialog: its thread runs the calls and it owns the message
  // boxes, which `showBox` shows.  `state` gives the closing flag and the
  // language of the boxes' caption.  The controls follow (SetControls)
  // before the first call.
  QtWindowCalls(QWidget& owner, const MainDialogState& state, MessageBoxShower showBox)
      : owner_(owner), state_(state), showBox_(std::move(showBox)) {}
  QtWindowCalls(const QtWindowCalls&) = delete;
  QtWindowCalls& operator=(const QtWindowCalls&) = delete;

  void SetControls(const Controls& controls) { controls_ = controls; }

  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  int InsertItem(int row, const std::string& text) override;
  void WriteRow(int row, bool insert, const std::vector<Cell>& cells) override;
  std::string GetStatusText() override;
  void SetStatusText(const std::string& text) override;
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  void PostNotice(const std::string& text, MessageIcon icon) override;
  void SetSearchControls(bool searching) override;

  // The edit's text as UTF-8, through buffers that are wiped once the text
  // has been copied out (the dialog's change handler reads it so).
  static std::string PasswordText(const QLineEdit& edit);

 private:
  static constexpr int kListPaintIntervalMs = 50;

  bool OnUiThread() const { return QThread::currentThread() == owner_.thread(); }
  template <typename F>
  void RunOnUiThread(F&& work);
  void HoldListPainting();

  QWidget& owner_;
  const MainDialogState& state_;
  const MessageBoxShower showBox_;
  Controls controls_;
};

// --- Bodies -------------------------------------------------------------------

template <typename F>
void QtWindowCalls::RunOnUiThread(F&& work) {
  if (OnUiThread())
    work();
  else
    QMetaObject::invokeMethod(&owner_, std::forward<F>(work), Qt::BlockingQueuedConnection);
}

inline std::string QtWindowCalls::GetItemText(int row, int column) { return controls_.list->CellText(row, column); }

inline void QtWindowCalls::SetItemText(int row, int column, const std::string& text) {
  const bool fromWorker = !OnUiThread();
  RunOnUiThread([&] {
    if (fromWorker) HoldListPainting();
    controls_.list->SetItemText(row, column, text);
  });
}

inline int QtWindowCalls::InsertItem(int row, const std::string& text) {
  int index = -1;
  const bool fromWorker = !OnUiThread();
  RunOnUiThread([&] {
    if (fromWorker) HoldListPainting();
    index = controls_.list->InsertItem(row, QString::fromStdString(text));
  });
  return index;
}

inline void QtWindowCalls::WriteRow(int row, bool insert, const std::vector<Cell>& cells) {
  const bool fromWorker = !OnUiThread();
  RunOnUiThread([&] {
    if (fromWorker) HoldListPainting();
    if (insert && !cells.empty()) controls_.list->InsertItem(row, QString::fromStdString(cells.front().text));
    for (const Cell& cell : cells) controls_.list->SetItemText(row, cell.column, cell.text);
  });
}

// While the worker writes a run of cells, the list would repaint itself
// between every two calls; it repaints at most once a list-paint interval
// instead, so that a refresh of 255 rows costs the worker little time.
inline void QtWindowCalls::HoldListPainting() {
  if (!controls_.list->updatesEnabled() || !owner_.isVisible()) return;
  controls_.list->setUpdatesEnabled(false);
  DeviceListView* list = controls_.list;
  QTimer::singleShot(kListPaintIntervalMs, &owner_, [list] { list->setUpdatesEnabled(true); });
}

inline std::string QtWindowCalls::GetStatusText() {
  std::string text;
  RunOnUiThread([&] {
    if (controls_.status) text = controls_.status->GetWindowText();
  });
  return text;
}

inline void QtWindowCalls::SetStatusText(const std::string& text) {
  RunOnUiThread([&] {
    if (controls_.status) controls_.status->SetWindowText(text);
  });
}

inline std::string QtWindowCalls::PasswordText(const QLineEdit& edit) {
  QByteArray utf8 = edit.text().toUtf8();
  std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));
  explicit_bzero(utf8.data(), static_cast<size_t>(utf8.size()));
  return text;
}

// The closing flag is read where the box would be shown, on the
// user-interface thread: the closing sets it there before it serves the
// worker's pending calls, so no box is shown once the closing has begun.
inline void QtWindowCalls::ShowMessage(const std::string& text, MessageIcon icon) {
  RunOnUiThread([&] {
    if (state_.m_stop.Closing()) return;  // nobody is left to read it
    showBox_(&owner_, {text, model::UiText(model::TXT_TITLE, state_.UiLanguage), icon, controls_.cancel});
  });
}

// Shown on the user-interface thread once it gets to it; the worker goes on
// with its search (its window calls are served while the box is up).
inline void QtWindowCalls::PostNotice(const std::string& text, MessageIcon icon) {
  QMetaObject::invokeMethod(
      &owner_,
      [this, text, icon] {
        if (state_.m_stop.Closing()) return;
        showBox_(&owner_, {text, model::UiText(model::TXT_TITLE, state_.UiLanguage), icon, controls_.cancel});
      },
      Qt::QueuedConnection);
}

inline void QtWindowCalls::SetSearchControls(bool searching) {
  RunOnUiThread([&] {
    if (controls_.search) controls_.search->setEnabled(!searching);
    if (controls_.cancel) controls_.cancel->setEnabled(searching);
    controls_.list->setEnabled(!searching);
    // The pointer says the program is busy, and Cancel still takes a click.
    if (searching)
      owner_.setCursor(Qt::BusyCursor);
    else
      owner_.unsetCursor();
    // A freshly filled list has its first row current, as the desktop's
    // lists do: the keys move on from it.
    if (!searching) controls_.list->MakeFirstRowCurrent();
  });
}
