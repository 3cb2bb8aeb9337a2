#pragma once
// SkinsList's model: the rows the flow read, shown without a widget per row.
// Column 0 is the running number, then name, author, identifier, description.

#include "manager/mod_list.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>

#include <string>
#include <vector>

namespace dln::manager {

class ModListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(const std::vector<ModRow>& rows);
    // Headings of all columns, the number column first (ModListHeadings).
    void SetHeadings(const std::vector<std::string>& headings);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Converted once per rebuild, not on every paint.
    std::vector<std::array<QString, 4>> rows_;
    QStringList headings_;
};

} // namespace dln::manager
