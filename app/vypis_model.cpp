/*
 * Stores the listing's text and keeps apart what the views have been told of it. Appended rows and
 * changed cells or tips are stored at once, and flush reports them together: first the new rows,
 * then one span of changed ones. Views are given the announced row count, while rows() and cell()
 * see the stored rows.
 */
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
    m_tips.clear();
    // The reset itself tells the views of these rows, so nothing is left for flush.
    m_announced = rows;
    m_dirtyFirst = m_dirtyLast = -1;
    endResetModel();
}

void VypisModel::appendRow()
{
    m_rows.emplace_back();
}

void VypisModel::flush()
{
    if (m_announced < int(m_rows.size())) {
        // The count may rise only between the begin and end calls. With 10 rows announced and 13
        // stored, rows 10 to 12 are inserted.
        beginInsertRows({}, m_announced, int(m_rows.size()) - 1);
        m_announced = int(m_rows.size());
        endInsertRows();
    }
    if (m_dirtyFirst >= 0) {
        const int first = m_dirtyFirst;
        const int last = std::min(m_dirtyLast, m_announced - 1);
        // Cleared before the signal, so that a change made by a slot starts a new span instead of
        // being wiped.
        m_dirtyFirst = m_dirtyLast = -1;
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, kSloupcu - 1), {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

void VypisModel::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= kSloupcu)
        return;
    QString& c = m_rows[size_t(row)][size_t(column)];
    if (c == text)
        return;
    c = text;
    // One span covers all changes: rows 3 and 90 give 3 to 90, with the untouched ones between. As
    // -1 means none, min alone would keep it.
    m_dirtyFirst = m_dirtyFirst < 0 ? row : std::min(m_dirtyFirst, row);
    m_dirtyLast = std::max(m_dirtyLast, row);
}

void VypisModel::setTip(int row, const QString& text)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_tips[row] = text;
    m_dirtyFirst = m_dirtyFirst < 0 ? row : std::min(m_dirtyFirst, row);
    m_dirtyLast = std::max(m_dirtyLast, row);
}

QString VypisModel::tip(int row) const
{
    const auto it = m_tips.find(row);
    return it == m_tips.end() ? QString() : it->second;
}

QString VypisModel::cell(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= kSloupcu)
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

int VypisModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_announced;
}

int VypisModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSloupcu;
}

QVariant VypisModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::ToolTipRole && index.column() == 1) {
        const QString t = tip(index.row());
        // An empty tip counts as none.
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (role != Qt::DisplayRole)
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
