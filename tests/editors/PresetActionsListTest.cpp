// Reordering by drag: where a dropped row lands, and the exchanges that move
// the editor's entries the same way as the rows.

#include "editors/PresetActionsList.h"

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct DropRow
{
    const char* name;
    int oldPosition;
    int insertBefore; // the row the drop lands in front of, counted before the move
    int newPosition;
    std::vector<std::pair<int, int>> swaps;
    std::string after; // of "ABCD"
};

const DropRow kDrops[] = {
    {"first_to_the_end", 0, 4, 3, {{0, 1}, {1, 2}, {2, 3}}, "BCDA"},
    {"first_to_the_third_place", 0, 3, 2, {{0, 1}, {1, 2}}, "BCAD"},
    {"one_place_down_is_one_exchange", 1, 3, 2, {{1, 2}}, "ACBD"},
    {"one_place_up_is_one_exchange", 2, 1, 1, {{2, 1}}, "ACBD"},
    {"last_to_the_top", 3, 0, 0, {{3, 2}, {2, 1}, {1, 0}}, "DABC"},
    {"dropped_in_front_of_itself_stays", 2, 2, 2, {}, "ABCD"},
    {"dropped_just_below_itself_stays", 2, 3, 2, {}, "ABCD"},
};

// The list with its drop handler in reach: a real drag runs its own event
// loop, which a test cannot drive.
struct DroppableList : PresetActionsList
{
    using PresetActionsList::dropEvent;
};

std::string Rows(const QListWidget& list)
{
    std::string rows;
    for (int i = 0; i < list.count(); ++i)
        rows += list.item(i)->text().toStdString();
    return rows;
}

} // namespace

TEST(PresetActionsList, DropPositionAndSwaps)
{
    for (const DropRow& row : kDrops) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PresetActionsList::NewPosition(row.oldPosition, row.insertBefore), row.newPosition);
        EXPECT_EQ(PresetActionsList::ReorderSwaps(row.oldPosition, row.newPosition), row.swaps);
        // The exchanges applied to the entries give what the rows show.
        std::string entries = "ABCD";
        for (const auto& [a, b] : row.swaps)
            std::swap(entries[static_cast<std::size_t>(a)], entries[static_cast<std::size_t>(b)]);
        EXPECT_EQ(entries, row.after);
    }
}

TEST(PresetActionsList, TheListTellsBeforeItMovesTheRowAndKeepsItSelected)
{
    for (const DropRow& row : kDrops) {
        SCOPED_TRACE(row.name);
        PresetActionsList list;
        list.addItems({"A", "B", "C", "D"});
        list.setListIndex(row.oldPosition);
        std::string entries = "ABCD";
        int told = -1;
        int indexWhenTold = -1;
        list.DragReorderRows = [&](int newPosition) {
            told = newPosition;
            indexWhenTold = list.ListIndex();
            for (const auto& [a, b] : PresetActionsList::ReorderSwaps(list.ListIndex(), newPosition))
                std::swap(entries[static_cast<std::size_t>(a)], entries[static_cast<std::size_t>(b)]);
        };
        list.dropSelectedRowBefore(row.insertBefore);
        EXPECT_EQ(Rows(list), row.after);
        EXPECT_EQ(entries, row.after);
        if (row.newPosition != row.oldPosition) {
            EXPECT_EQ(told, row.newPosition);
            EXPECT_EQ(indexWhenTold, row.oldPosition);
        } else {
            EXPECT_EQ(told, -1);
        }
        EXPECT_EQ(list.ListIndex(), row.newPosition);
    }
}

TEST(PresetActionsList, ADropOnTheListMovesTheSelectedRowToWhereItFell)
{
    DroppableList list;
    list.setDefaultRowHeight(30);
    list.resize(200, 300);
    list.addItems({"A", "B", "C", "D"});
    list.show();
    list.setListIndex(0);
    int told = -1;
    list.DragReorderRows = [&](int newPosition) { told = newPosition; };
    QMimeData data;
    data.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
    // Into the lower half of row C: in front of D.
    const QRect c = list.visualRect(list.model()->index(2, 0));
    const QPoint at(c.center().x(), c.top() + c.height() * 3 / 4);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    list.dropEvent(&drop);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(Rows(list), "BCAD");
    EXPECT_EQ(list.ListIndex(), 2);
    // Nothing is taken away after the drop.
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);
}

TEST(PresetActionsList, ARequiredSelectionSurvivesClicksBesideTheRows)
{
    PresetActionsList list;
    list.setRequiresSelection(true);
    list.setDefaultRowHeight(20);
    list.resize(200, 300);
    list.addItems({"A", "B"});
    list.show();
    list.setListIndex(1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 250));
    EXPECT_EQ(list.ListIndex(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualRect(list.model()->index(1, 0)).center());
    EXPECT_EQ(list.ListIndex(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualRect(list.model()->index(0, 0)).center());
    EXPECT_EQ(list.ListIndex(), 0);
}
