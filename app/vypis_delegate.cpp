#include "app/vypis_delegate.h"

#include <QPainter>

void VypisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // A cell with anything but text on the view's base is painted as usual,
    // and so is the one with the focus: its frame blends with what lies
    // around the cell.
    if (o.rect.isEmpty() || o.backgroundBrush.style() != Qt::NoBrush || !o.icon.isNull()
        || (o.features & QStyleOptionViewItem::HasCheckIndicator) || (o.state & QStyle::State_HasFocus)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Everything that decides the cell's pixels.
    const QString key = QStringLiteral("%1\x1f%2x%3@%4\x1f%5\x1f%6\x1f%7\x1f%8\x1f%9")
                            .arg(o.text)
                            .arg(o.rect.width())
                            .arg(o.rect.height())
                            .arg(dpr)
                            .arg(int(o.state))
                            .arg(int(o.displayAlignment))
                            .arg(o.palette.cacheKey())
                            .arg(o.font.key())
                            .arg(int(o.textElideMode) | int(o.features) << 4 | int(o.direction) << 12);
    if (const QPixmap* cached = m_cells.object(key)) {
        painter->drawPixmap(o.rect.topLeft(), *cached);
        return;
    }
    auto picture = std::make_unique<QPixmap>(o.rect.size() * dpr);
    picture->setDevicePixelRatio(dpr);
    // The view's own background under it, so that the text is smoothed as it
    // would be on the view.
    const QPalette::ColorGroup group = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (o.state & QStyle::State_Active)                               ? QPalette::Active
                                                                          : QPalette::Inactive;
    picture->fill(o.palette.color(group, QPalette::Base));
    {
        QPainter p(picture.get());
        p.setRenderHints(painter->renderHints());
        QStyleOptionViewItem at = option;
        at.rect.moveTopLeft({0, 0});
        QStyledItemDelegate::paint(&p, at, index);
    }
    painter->drawPixmap(o.rect.topLeft(), *picture);
    const qint64 cost = qint64(picture->width()) * picture->height() * picture->depth() / 8;
    m_cells.insert(key, picture.release(), cost);
}
