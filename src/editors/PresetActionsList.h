#pragma once

#include <QListWidget>

#include <functional>
#include <utility>
#include <vector>

class QKeyEvent;

// The list of a preset's actions in both preset editors: one column of tall
// rows, each with a one-pixel separator along its bottom edge, the selected
// row reordered by dragging it. The editor keeps its own list of actions in
// step with the rows: it is told of a drag before the row moves, and of every
// key before the list handles it.
class PresetActionsList : public QListWidget
{
    Q_OBJECT

public:
    explicit PresetActionsList(QWidget* parent = nullptr);

    // The selected row, -1 when none.
    int ListIndex() const;
    // Selects `row` alone; -1 clears the selection.
    void setListIndex(int row);

    // Every row is this many pixels high.
    void setDefaultRowHeight(int height);
    int DefaultRowHeight() const { return rowHeight; }

    // When set, the user cannot clear the selection by clicking beside the
    // rows or on the selected row.
    void setRequiresSelection(bool required) { requiresSelection = required; }

    // Before the selected row moves to `newPosition` (its place after the
    // move); ListIndex is still its old place. The list then moves the row,
    // which stays selected.
    std::function<void(int newPosition)> DragReorderRows;
    // Every key before the list handles it; true keeps it from the list.
    std::function<bool(QKeyEvent& key)> KeyDown;
    // Draws one row instead of the list; the painter is clipped to the row and
    // its origin is the row's top left corner. The background and selection
    // are already drawn.
    std::function<void(QPainter& g, int row, int width)> CellTextPaint;

    // The place after the move of a row dropped in front of the row
    // `insertBefore` (counted before the move; the row count for the end).
    static int NewPosition(int oldPosition, int insertBefore);
    // The exchanges of neighbours that take the entry at `from` to `to`,
    // moving the ones between by one place each, as the rows move.
    static std::vector<std::pair<int, int>> ReorderSwaps(int from, int to);

    // The selection command `flags` as a list that requires a selection takes
    // it: a click beside the rows, or one that would take the last selected
    // row out of the selection, changes nothing.
    static QItemSelectionModel::SelectionFlags RequiredSelection(QItemSelectionModel::SelectionFlags flags,
                                                                 const QModelIndex& index,
                                                                 const QItemSelectionModel& selection);

    // Moves the selected row as a drop in front of `insertBefore` does:
    // DragReorderRows first, then the row. What a drop of the user runs.
    void dropSelectedRowBefore(int insertBefore);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    class RowDelegate;

    int rowHeight = 20;
    bool requiresSelection = false;
};
