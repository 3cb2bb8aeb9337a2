/*
 * Presents the mod rows to a Qt view as a flat five-column table. SetRows copies the rows into
 * QStrings inside a model reset, and SetHeadings replaces the header texts. data computes the
 * number column from the row position, while columns 1 to 4 read the stored strings.
 */
#include "manager/mod_list_model.h"

namespace dln::manager {

void ModListModel::SetRows(const std::vector<ModRow>& rows) {
    // The reset makes attached views drop their indexes and selection while rows_ changes.
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (const ModRow& row : rows) {
        rows_.push_back({QString::fromStdString(row.name), QString::fromStdString(row.author),
                         QString::fromStdString(row.id), QString::fromStdString(row.comments)});
    }
    endResetModel();
}

void ModListModel::SetHeadings(const std::vector<std::string>& headings) {
    headings_.clear();
    for (const std::string& heading : headings) {
        headings_.push_back(QString::fromStdString(heading));
    }
    emit headerDataChanged(Qt::Horizontal, 0, 4);
}

int ModListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, which keeps the model flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ModListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant ModListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    // The number is the 1-based position, so it always runs 1 to n in the current order.
    if (index.column() == 0) {
        return QString::number(index.row() + 1);
    }
    return rows_[static_cast<std::size_t>(index.row())]
                [static_cast<std::size_t>(index.column() - 1)];
}

QVariant ModListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 4) {
        return {};
    }
    // value returns an empty string for a section with no heading.
    return headings_.value(section);
}

} // namespace dln::manager
