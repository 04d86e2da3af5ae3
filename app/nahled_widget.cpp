/*
 * Draws a picture scaled to the widget from a pixmap made ahead: setting a picture or resizing
 * refits it, and painting only copies it. A left release inside the widget counts as a click.
 */
#include "app/nahled_widget.h"

#include <QMouseEvent>
#include <QPainter>

NahledWidget::NahledWidget(QWidget* parent) : QWidget(parent) {}

void NahledWidget::setPicture(const QImage& image, const QByteArray& svg)
{
    m_image = image;
    m_svg = svg;
    fit();
    update();
}

void NahledWidget::clear()
{
    m_image = QImage();
    m_svg.clear();
    m_fitted = QPixmap();
    update();
}

void NahledWidget::fit()
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        m_fitted = QPixmap();
        return;
    }
    // Scaled once here, not on every paint.
    const QSize target = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // A side may round to nothing: 1000 x 1 in a box of 100 x 100 gives 100 x 0, raised here to
    // 100 x 1.
    m_fitted = QPixmap::fromImage(
        m_image.scaled(target.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void NahledWidget::paintEvent(QPaintEvent*)
{
    if (m_fitted.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_fitted);
}

void NahledWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void NahledWidget::resizeEvent(QResizeEvent*)
{
    fit();
}
