/*
 * Shows a preset's actions as tall rows and leaves painting, key handling and the reordering of
 * its own data to callbacks an editor may set. A drop becomes an insertion point, then a final
 * place; the editor hears of it while the old order still stands, and only then does the row move.
 * The row delegate reads the height and the paint callback from the list as it works, so a change
 * of either needs no new delegate. Selection commands pass through a filter that can keep the last
 * selected row selected.
 */
#include "editors/PresetActionsList.h"

#include "controls/FilterSelectorGlobal.h"
#include "errors/GuardedHandler.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

// Every row at the list's row height, with its separator; a row the editor
// draws itself gets the list's background and selection, then the editor's
// drawing.
class PresetActionsList::RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(PresetActionsList* list) : QStyledItemDelegate(list), list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), list->rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (list->CellTextPaint) {
            QStyleOptionViewItem background = option;
            initStyleOption(&background, index);
            // With the text gone, the style draws just the background and selection, and the
            // item's own text does not show beneath the editor's drawing.
            background.text.clear();
            const QWidget* widget = option.widget;
            QStyle* style = widget ? widget->style() : nullptr;
            if (style)
                style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        painter->save();
        // The separator between two entries, along the row's bottom pixel line.
        painter->setPen(QColor::fromRgb(FilterSelectorGlobal::SystemDarkBevelColor()));
        // A row at top 40 with height 20 gets its line at 59, the last pixel still inside the row.
        const int bottom = option.rect.top() + list->rowHeight - 1;
        painter->drawLine(option.rect.left(), bottom, option.rect.right(), bottom);
        painter->restore();
        if (list->CellTextPaint) {
            painter->save();
            // The clip is set before the origin moves because option.rect is in the view's
            // coordinates; after the translation it would land in the wrong place.
            painter->setClipRect(option.rect);
            painter->translate(option.rect.topLeft());
            list->CellTextPaint(*painter, index.row(), option.rect.width());
            painter->restore();
        }
    }

private:
    PresetActionsList* list;
};

PresetActionsList::PresetActionsList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Holds because the delegate gives every row the same height.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new RowDelegate(this));
}

// Reads the selection and not the current row: Qt can keep a current row that is not selected, as
// after clearSelection.
int PresetActionsList::ListIndex() const
{
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            return row;
    return -1;
}

void PresetActionsList::setListIndex(int row)
{
    if (row < 0 || row >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void PresetActionsList::setDefaultRowHeight(int height)
{
    rowHeight = std::max(1, height);
    // The rows take their height from the delegate: have the view ask again.
    doItemsLayout();
}

// Taking the row out shifts the rows behind it up by one. Row 1 dropped before row 3 ends at 2;
// dropped before 1 or 2 it stays at 1.
int PresetActionsList::NewPosition(int oldPosition, int insertBefore)
{
    return insertBefore > oldPosition ? insertBefore - 1 : insertBefore;
}

std::vector<std::pair<int, int>> PresetActionsList::ReorderSwaps(int from, int to)
{
    std::vector<std::pair<int, int>> swaps;
    // At most one of the two loops runs. From 1 to 3 gives (1,2), (2,3); from 3 to 1 gives (3,2),
    // (2,1); equal places give no exchange. The swaps must be applied in this order.
    for (int at = from; at < to; ++at)
        swaps.emplace_back(at, at + 1);
    for (int at = from; at > to; --at)
        swaps.emplace_back(at, at - 1);
    return swaps;
}

void PresetActionsList::dropSelectedRowBefore(int insertBefore)
{
    const int old = ListIndex();
    if (old < 0)
        return;
    // The row count itself is allowed and means behind the last row.
    insertBefore = std::clamp(insertBefore, 0, count());
    const int newPosition = NewPosition(old, insertBefore);
    if (newPosition == old)
        return;
    if (DragReorderRows)
        DragReorderRows(newPosition);
    // The handler may have emptied the list; move only what is still there.
    if (old >= count() || newPosition >= count())
        return;
    // takeItem hands the item over to the caller and insertItem gives it back to the list.
    // newPosition is counted without the moved row, so the row must be taken out first.
    QListWidgetItem* moved = takeItem(old);
    insertItem(newPosition, moved);
    // The selection does not travel with a taken item, so it is set again.
    setListIndex(newPosition);
}

void PresetActionsList::dropEvent(QDropEvent* event)
{
    GuardedHandler("PresetActionsList.DropObject", [&] {
        // Only the list's own rows are dropped here: the row moves as the
        // editor moves its entry, and nothing is taken from the drag's source.
        const QMimeData* data = event->mimeData();
        if (!data || !data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")) || ListIndex() < 0) {
            event->ignore();
            return;
        }
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        // Stays at the end when the drop lands below the last row.
        int insertBefore = count();
        if (index.isValid()) {
            const QRect row = visualRect(index);
            // The upper half of a row means before it, the lower half after it: for a row from 40
            // to 59 the centre is 49, so 48 inserts before and 49 after.
            insertBefore = index.row() + (at.y() >= row.center().y() ? 1 : 0);
        }
        // Ignoring the action keeps the drag from removing the source row
        // afterwards: the list has moved it already.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        dropSelectedRowBefore(insertBefore);
    });
}

void PresetActionsList::keyPressEvent(QKeyEvent* event)
{
    GuardedHandler("PresetActionsList.KeyDown", [&] {
        if (KeyDown && KeyDown(*event)) {
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    });
}

QItemSelectionModel::SelectionFlags PresetActionsList::RequiredSelection(QItemSelectionModel::SelectionFlags flags,
                                                                         const QModelIndex& index,
                                                                         const QItemSelectionModel& selection)
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    // Covers a Ctrl+click on the one selected row; with another row selected as well, the command
    // goes through unchanged.
    if ((flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) && selection.isSelected(index)
        && selection.selectedIndexes().size() <= 1)
        return QItemSelectionModel::NoUpdate;
    return flags;
}

// The clearing in setListIndex does not come through here, so the program can still empty the
// selection when one is required.
QItemSelectionModel::SelectionFlags PresetActionsList::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const
{
    const auto flags = QListWidget::selectionCommand(index, event);
    return requiresSelection ? RequiredSelection(flags, index, *selectionModel()) : flags;
}
