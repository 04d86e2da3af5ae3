/*
 * Holds a progress value and a busy state, and draws whichever applies through the style. The
 * setters only store and ask for a repaint; paintEvent works out the bar from the stored fields.
 * While busy, a timer repeats that request.
 */
#include "app/prubeh_widget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

PrubehWidget::PrubehWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PrubehWidget::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (!m_animation) {
        m_animation = new QTimer(this);
        m_animation->setInterval(50);
        connect(m_animation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    if (busy)
        m_animation->start();
    else
        m_animation->stop();
    update();
}

void PrubehWidget::setProgress(qint64 maximum, qint64 value)
{
    // Before the early return below, so that even an unchanged value ends the busy state.
    setBusy(false);
    // The inner max keeps the upper bound from falling below 0.
    value = std::clamp<qint64>(value, 0, std::max<qint64>(maximum, 0));
    if (maximum == m_maximum && value == m_value)
        return;
    m_maximum = maximum;
    m_value = value;
    update();
}

void PrubehWidget::paintEvent(QPaintEvent*)
{
    QStyleOptionProgressBar option;
    option.initFrom(this);
    // The style works in int: scale a large range down to a fine one.
    constexpr int kSteps = 1 << 20;
    option.minimum = 0;
    option.maximum = m_maximum > 0 ? kSteps : 1;
    // The product is taken in 128 bits so it cannot overflow; half the maximum gives 524288.
    option.progress = m_maximum > 0 ? int((__int128(m_value) * kSteps) / m_maximum) : 0;
    if (m_busy)
        option.minimum = option.maximum = option.progress = 0;   // the style's busy indicator
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}
