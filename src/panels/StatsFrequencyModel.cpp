#include "panels/StatsFrequencyModel.h"

#include "errors/QtTextConversion.h"

#include <QString>

#include <limits>

void StatsFrequencyModel::SetRows(std::vector<StatsComputation::FrequencyRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // A list view counts rows in an int.
    if (rows_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        rows_.resize(static_cast<std::size_t>(std::numeric_limits<int>::max()));
    endResetModel();
}

int StatsFrequencyModel::rowCount(const QModelIndex& parent) const
{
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
