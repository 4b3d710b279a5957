/*
 * Feeds a word-count list to a Qt view. SetRows compares new rows with the held ones and signals
 * either a span of changed rows or a full reset. The view then reads the same vector through
 * rowCount, columnCount and data.
 */
#include "panels/StatsFrequencyModel.h"

#include "errors/QtTextConversion.h"

#include <QString>

#include <limits>

bool StatsFrequencyModel::SetRows(std::vector<StatsComputation::FrequencyRow> rows)
{
    if (rows == rows_) return false;
    if (!rows.empty() && rows.size() == rows_.size()) {
        std::size_t first = 0;
        // Neither scan needs a bound: the lists have equal size and differ somewhere, so both stop
        // at a differing row.
        while (rows[first] == rows_[first])
            ++first;
        std::size_t last = rows.size() - 1;
        while (rows[last] == rows_[last])
            --last;
        rows_ = std::move(rows);
        // If only rows 2 and 5 differ, rows 2 to 5 are signalled, both ends included.
        emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), 1));
        return true;
    }
    beginResetModel();
    rows_ = std::move(rows);
    // A list view counts rows in an int.
    if (rows_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        rows_.resize(static_cast<std::size_t>(std::numeric_limits<int>::max()));
    endResetModel();
    return true;
}

int StatsFrequencyModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StatsFrequencyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant StatsFrequencyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? QString::number(row.count) : Utf8ToQString(row.word);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((index.column() == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}
