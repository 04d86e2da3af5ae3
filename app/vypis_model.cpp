#include "app/vypis_model.h"

VypisModel::VypisModel(QObject* parent) : QAbstractTableModel(parent) {}

void VypisModel::setHeadings(const QStringList& headings)
{
    m_headings = headings;
    emit headerDataChanged(Qt::Horizontal, 0, kSloupcu - 1);
}

void VypisModel::resetRows(int rows)
{
    beginResetModel();
    m_rows.assign(size_t(rows), {});
    endResetModel();
}

void VypisModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.emplace_back();
    endInsertRows();
}

void VypisModel::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= kSloupcu)
        return;
    QString& c = m_rows[size_t(row)][size_t(column)];
    if (c == text)
        return;
    c = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

QString VypisModel::cell(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= kSloupcu)
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

int VypisModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VypisModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSloupcu;
}

QVariant VypisModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_rows[size_t(index.row())][size_t(index.column())];
}

QVariant VypisModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headings.size())
        return m_headings[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags VypisModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
