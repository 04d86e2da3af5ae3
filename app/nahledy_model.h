#pragma once
// The cells of "Náhledy série": every number of a series in its order, what
// became of it, its file, and the thumbnails made of the files. Thumbnails
// are kept for the cells last painted only, so that a series of ten
// thousand pictures costs no more than a few screens of them.

#include "words/cell_words.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>

#include <unordered_map>
#include <vector>

struct Bunka {
    CellFacts facts;
    qint64 place = 0;   // in the series' order
    QString file;       // the file, when it is (or was) there
};

class NahledyModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit NahledyModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void reset(std::vector<Bunka> cells);
    // The cell of `number`: changed, or put in its place in the order.
    // Returns its index.
    int update(const Bunka& cell);
    const Bunka& at(int i) const { return m_cells[size_t(i)]; }
    int indexOf(qint64 number) const;
    int count() const { return int(m_cells.size()); }
    // The longest file name, for the height of the names under the cells.
    const QString& longestName() const { return m_longest; }

    // A thumbnail made for cell `i`, or none yet.
    const QImage* thumbnail(int i) const { return m_thumbs.object(i); }
    void setThumbnail(int i, const QImage& image);
    // The thumbnails go (their size has changed).
    void dropThumbnails() { m_thumbs.clear(); }

signals:
    // Cells were put in between: the indexes of the cells after them moved.
    void reordered();
    // A file name longer than any before: the names may need more room.
    void longerName();

private:
    std::vector<Bunka> m_cells;
    std::unordered_map<qint64, int> m_index;   // number → cell
    QCache<int, QImage> m_thumbs;              // cost: kilobytes
    QString m_longest;
};
