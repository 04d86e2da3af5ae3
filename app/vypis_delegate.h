#pragma once
// Paints the listing's cells from pictures of them kept from earlier frames.
// During a job the same visible rows are painted again every frame, as rows
// are added below them, and laying out their text each time cost more than
// all the rest of the window's work for an image.

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

class VypisDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Cost: bytes of the picture; some three screens of cells.
    mutable QCache<QString, QPixmap> m_cells {1024 * 1024};
};
