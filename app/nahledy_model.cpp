/*
 * Keeps a series' cells in a vector ordered by place, with a map from number to row and a cache of
 * thumbnails keyed by row. Changes come through reset, update and setThumbnail, which signal the
 * views. Map and cache both hold rows, so whatever moves rows has to deal with both.
 */
#include "app/nahledy_model.h"

#include "words/failure_text.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The thumbnails kept: some ten screens of the largest cells, a few hundred
// of the smallest, far below the memory the window may take.
constexpr int kThumbnailKiB = 64 * 1024;

QString nameOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

NahledyModel::NahledyModel(QObject* parent) : QAbstractListModel(parent)
{
    m_thumbs.setMaxCost(kThumbnailKiB);
}

int NahledyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant NahledyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Bunka& b = at(index.row());
    switch (role) {
    case Qt::DisplayRole: return cellText(b.facts);
    case Qt::ToolTipRole: {
        const QString why = failure_text(b.facts.reason);
        return why.isEmpty() ? QVariant(nameOf(b.file)) : QVariant(why);
    }
    case Qt::UserRole: return nameOf(b.file);
    default: return {};
    }
}

void NahledyModel::reset(std::vector<Bunka> cells)
{
    beginResetModel();
    m_cells = std::move(cells);
    m_index.clear();
    m_longest.clear();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_index[m_cells[i].facts.number] = int(i);
        const QString n = nameOf(m_cells[i].file);
        if (n.size() > m_longest.size())
            m_longest = n;
    }
    // Emptied before endResetModel, whose signal makes the window look for cells without a
    // thumbnail.
    m_thumbs.clear();
    endResetModel();
}

int NahledyModel::indexOf(qint64 number) const
{
    const auto it = m_index.find(number);
    return it == m_index.end() ? -1 : it->second;
}

// A known number is changed where it stands and keeps its row; an unknown one is inserted by its
// place, for which the cells must already be sorted.
int NahledyModel::update(const Bunka& cell)
{
    if (const QString n = nameOf(cell.file); n.size() > m_longest.size()) {
        m_longest = n;
        emit longerName();
    }
    const int i = indexOf(cell.facts.number);
    if (i >= 0) {
        Bunka& b = m_cells[size_t(i)];
        // Compared before the assignment below overwrites the old cell; the thumbnail of another
        // file or state must not stay.
        const bool newFile = b.file != cell.file || b.facts.state != cell.facts.state;
        b = cell;
        if (newFile)
            m_thumbs.remove(i);
        emit dataChanged(index(i), index(i));
        return i;
    }
    // Equal places go after those present: 20 put into 10, 20, 30 becomes row 2.
    const auto at = std::upper_bound(m_cells.begin(), m_cells.end(), cell.place,
                                     [](qint64 place, const Bunka& b) { return place < b.place; });
    const int row = int(at - m_cells.begin());
    beginInsertRows({}, row, row);
    m_cells.insert(at, cell);
    for (size_t i = size_t(row); i < m_cells.size(); ++i)
        m_index[m_cells[i].facts.number] = int(i);
    endInsertRows();
    if (row + 1 < count()) {
        m_thumbs.clear();
        emit reordered();
    }
    return row;
}

void NahledyModel::setThumbnail(int i, const QImage& image)
{
    if (i < 0 || i >= count())
        return;
    // The cache owns the new image. A 256 x 256 picture of 4 bytes a pixel costs 256, so 256 of
    // them fill the cache; the floor of 1 keeps tiny images from costing nothing.
    m_thumbs.insert(i, new QImage(image), std::max<int>(1, int(image.sizeInBytes() / 1024)));
    emit dataChanged(index(i), index(i));
}
