// The device list control: a report view with the five list columns
// (model/list_columns.h), full-row and single selection, the selection shown
// without focus, and rows kept in ascending order of their column-0 text.  Its operations are the few that
// the rest of the program performs on the list.
#pragma once

#include <QTreeWidget>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "model/list_columns.h"

class DeviceListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit DeviceListView(QWidget* parent = nullptr);

  enum class Align { Left, Center };
  void InsertColumn(int index, const QString& title, int width, Align align);
  QString GetColumnTitle(int column) const;

  // Inserts a row with the column-0 text `text` at the place that keeps the
  // rows in ascending order of that text; returns its index.
  int InsertItem(int index, const QString& text);
  void SetItemText(int row, int column, const QString& text);
  void SetItemText(int row, int column, const std::string& text);
  int GetItemCount() const { return topLevelItemCount(); }
  // The first selected row after `start` (-1: from the top); -1 when none.
  int GetNextSelectedItem(int start) const;
  // Makes row 0 the current and selected row when no row is selected.
  void MakeFirstRowCurrent();
  // Makes `row` the current and only selected row.
  void SelectRow(int row);
  // The header's sort indicator on `column`, ascending or not; -1: none.
  void ShowSortIndicator(int column, bool ascending);
  void DeleteAllItems();

  // A cell's text as the list holds it, readable from any thread: the search
  // worker reads cells here instead of waiting for the user-interface thread.
  // Empty for a row or column that does not exist.
  std::string CellText(int row, int column) const;

 signals:
  void doubleClicked();  // anywhere in the list, on a row or not
  // A right click anywhere in the list (on a row or not), the Menu key or
  // Shift+F10: the menu's place on the screen.
  void contextMenuRequested(QPoint globalPos);
  void columnClicked(int column);
  void keyDown(int virtualKey);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetItemText(int row, int column, const QString& shown, const std::string& bytes);
  QPoint CurrentRowMenuPlace();
  QList<Qt::Alignment> alignments_;
  // The texts of the rows, kept in step with every change made through the
  // operations above (all on the user-interface thread).
  mutable std::mutex shadowMutex_;
  std::vector<std::array<std::string, model::kListColumnCount>> shadow_;
};
