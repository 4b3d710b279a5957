#pragma once

#include "panels/core/StatsComputation.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of the statistics window's word list: the count in column 0, the
// word in column 1. The rows come sorted (highest count first); the list
// shows them as they are, so the user cannot change the order.
class StatsFrequencyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `rows`; false when they are the rows shown already, which then
    // stay as they are (a list view draws nothing again). Rows that change
    // in place, their number the same, are redrawn alone.
    bool SetRows(std::vector<StatsComputation::FrequencyRow> rows);
    void Clear() { SetRows({}); }
    const std::vector<StatsComputation::FrequencyRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<StatsComputation::FrequencyRow> rows_;
};
