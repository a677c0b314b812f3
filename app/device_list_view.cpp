#include "app/device_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionHeaderV2>
#include <algorithm>
#include <cmath>

using namespace model;

namespace {

// Headings that draw the sort arrow right beside the sorted section's title
// instead of at the section's far end.  The Version section is wider than
// the part of the list shown at the window's usual size: an arrow at its
// right end would stay out of sight until the list was scrolled.  Section,
// title and arrow are the style's own; only the arrow's place differs, and
// it never goes further than the style would have put it.
class TitleSideSortHeader : public QHeaderView {
 public:
  using QHeaderView::QHeaderView;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid() || orientation() != Qt::Horizontal || !isSortIndicatorShown() ||
        sortIndicatorSection() != logicalIndex)
      return QHeaderView::paintSection(painter, rect, logicalIndex);
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    const QStyle* s = style();
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    s->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QStyleOptionHeaderV2 label = option;
    label.rect = s->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    if (label.rect.isValid()) s->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (option.sortIndicator != QStyleOptionHeader::None) {
      // Where the title's text ends (it is elided when the label is narrower).
      const int textWidth =
          std::min(option.fontMetrics.horizontalAdvance(option.text), std::max(0, label.rect.width()));
      const QRect text = QStyle::alignedRect(option.direction, option.textAlignment,
                                             QSize(textWidth, label.rect.height()), label.rect);
      const int gap = s->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
      QStyleOptionHeaderV2 arrow = option;
      arrow.rect = s->subElementRect(QStyle::SE_HeaderArrow, &option, this);
      if (option.direction == Qt::RightToLeft)
        arrow.rect.moveRight(std::max(text.left() - 1 - gap, arrow.rect.right()));
      else
        arrow.rect.moveLeft(std::min(text.right() + 1 + gap, arrow.rect.left()));
      s->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->restore();
  }
};

}  // namespace

DeviceListView::DeviceListView(QWidget* parent) : QTreeWidget(parent) {
  setHeader(new TitleSideSortHeader(Qt::Horizontal, this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setColumnCount(0);
  setHeaderLabels({});
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignCenter);
  connect(header(), &QHeaderView::sectionClicked, this, &DeviceListView::columnClicked);
  // A right click on the headings is no right click on a row, nor one on the
  // dialog's background: it opens no menu at all.
  header()->setContextMenuPolicy(Qt::PreventContextMenu);
  // The selection stays visible when the list loses the focus.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
}

void DeviceListView::InsertColumn(int index, const QString& title, int width, Align align) {
  const int count = columnCount();
  if (index > count) index = count;
  QStringList titles;
  for (int c = 0; c < count; ++c) titles << headerItem()->text(c);
  titles.insert(index, title);
  const Qt::Alignment alignment = align == Align::Center ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
  alignments_.insert(index, alignment);
  setColumnCount(count + 1);
  setHeaderLabels(titles);
  for (int c = 0; c <= count; ++c) headerItem()->setTextAlignment(c, alignments_[c]);
  header()->resizeSection(index, width);
}

QString DeviceListView::GetColumnTitle(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  return headerItem()->text(column);
}

int DeviceListView::InsertItem(int /*index*/, const QString& text) {
  // Sorted ascending by column-0 text, case-insensitive, after equal texts.
  int row = 0;
  const int count = topLevelItemCount();
  while (row < count && QString::compare(topLevelItem(row)->text(kColumnNumber), text, Qt::CaseInsensitive) <= 0) ++row;
  auto* item = new QTreeWidgetItem;
  item->setText(kColumnNumber, text);
  for (int c = 0; c < alignments_.size(); ++c) item->setTextAlignment(c, alignments_[c]);
  insertTopLevelItem(row, item);
  std::array<std::string, kListColumnCount> cells;
  cells[kColumnNumber] = text.toStdString();
  std::lock_guard<std::mutex> lock(shadowMutex_);
  shadow_.insert(shadow_.begin() + row, cells);
  return row;
}

void DeviceListView::SetItemText(int row, int column, const QString& text) {
  SetItemText(row, column, text, text.toStdString());
}

// The copy keeps the bytes it was given, so that a text that is no valid
// UTF-8 (a camera's model name may be anything) reads back unchanged and
// its cell is not rewritten by every refresh.
void DeviceListView::SetItemText(int row, int column, const std::string& text) {
  SetItemText(row, column, QString::fromStdString(text), text);
}

void DeviceListView::SetItemText(int row, int column, const QString& shown, const std::string& bytes) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount()) return;
  item->setText(column, shown);
  std::lock_guard<std::mutex> lock(shadowMutex_);
  if (row < static_cast<int>(shadow_.size()) && column < kListColumnCount) shadow_[row][column] = bytes;
}

std::string DeviceListView::CellText(int row, int column) const {
  std::lock_guard<std::mutex> lock(shadowMutex_);
  if (row < 0 || row >= static_cast<int>(shadow_.size()) || column < 0 || column >= kListColumnCount) return {};
  return shadow_[row][column];
}

int DeviceListView::GetNextSelectedItem(int start) const {
  for (int row = start + 1; row < topLevelItemCount(); ++row)
    if (topLevelItem(row)->isSelected()) return row;
  return -1;
}

void DeviceListView::MakeFirstRowCurrent() {
  if (topLevelItemCount() == 0 || !selectedItems().isEmpty()) return;
  setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DeviceListView::SelectRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return;
  setCurrentItem(topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DeviceListView::ShowSortIndicator(int column, bool ascending) {
  header()->setSortIndicatorShown(column >= 0);
  if (column >= 0) header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DeviceListView::DeleteAllItems() {
  clear();
  std::lock_guard<std::mutex> lock(shadowMutex_);
  shadow_.clear();
}

bool DeviceListView::event(QEvent* event) {
  const bool handled = QTreeWidget::event(event);
  // At a fractional scale (1.25, 1.5, 1.75) a frame one pixel wide is a pixel
  // and a part: the style's line lands under the headings, the rows or the
  // scroll bar, or outside the pixels the list may paint, and two of its four
  // sides go missing.  The style draws the frame once more, one device pixel
  // wide, on the outermost device pixels that belong to the list alone.
  if (event->type() == QEvent::Paint && frameShape() == QFrame::StyledPanel && frameWidth() == 1) {
    const qreal ratio = devicePixelRatio();
    if (ratio != std::floor(ratio)) {
      const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
      const qreal left = std::round(origin.x()), top = std::round(origin.y());
      const qreal right = std::round(origin.x() + width() * ratio), bottom = std::round(origin.y() + height() * ratio);
      QPainter painter(this);
      painter.scale(1 / ratio, 1 / ratio);
      painter.translate(left - origin.x(), top - origin.y());
      QStyleOptionFrame option;
      initStyleOption(&option);
      option.rect = QRect(0, 0, static_cast<int>(right - left), static_cast<int>(bottom - top));
      style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
    }
  }
  return handled;
}

void DeviceListView::mousePressEvent(QMouseEvent* event) {
  // A press on empty space below the rows leaves no row selected.
  if (!itemAt(event->position().toPoint())) clearSelection();
  QTreeWidget::mousePressEvent(event);
}

void DeviceListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QTreeWidget::mouseDoubleClickEvent(event);
  if (!itemAt(event->position().toPoint())) clearSelection();
  event->accept();
  emit doubleClicked();
}

// A right click asks for the menu at the pointer.  From the keyboard (the
// Menu key, which the window system turns into a menu request, and
// Shift+F10) the menu belongs to the current row: it is selected, scrolled
// into view, and the menu is placed at it.
void DeviceListView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  emit contextMenuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : CurrentRowMenuPlace());
}

QPoint DeviceListView::CurrentRowMenuPlace() {
  QTreeWidgetItem* item = currentItem();
  if (!item) return viewport()->mapToGlobal(QPoint(0, 0));
  setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollToItem(item);
  const QRect row = visualItemRect(item);
  return viewport()->mapToGlobal(QPoint(std::max(0, row.left()), row.bottom()));
}

void DeviceListView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Letters and digits carry the same codes as the virtual keys.
  emit keyDown((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ? key : 0);
  // The view's own copy of the current cell would compete with the list's
  // CSV copy: leave CTRL+C to the dialog.
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    return;
  }
  if (key == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
    event->accept();
    emit contextMenuRequested(CurrentRowMenuPlace());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}
