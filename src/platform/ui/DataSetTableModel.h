#pragma once
// A ClientDataSet as a table for a grid view: one row per visible record in index order (plus the
// pending new record while one is being inserted), one column per field in field order, the
// field names as headers. Reading the table never moves the data set's cursor; editing a cell
// makes that row's record current and writes the field into its pending record.
#include <QAbstractTableModel>

namespace quillon {

class ClientDataSet;

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetTableModel(ClientDataSet* dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The row of the current record (the pending new one while inserting); -1 when there is none.
    int currentRow() const;
    // Makes the record of `row` current (a move posts or cancels a pending record, as any cursor
    // move of the data set does). Nothing happens when it is current already.
    void moveTo(int row);

private:
    void dataSetChanged();
    bool isInsertRow(int row) const;

    ClientDataSet* ds_;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace quillon
