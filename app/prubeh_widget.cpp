#include "app/prubeh_widget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

PrubehWidget::PrubehWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PrubehWidget::setProgress(qint64 maximum, qint64 value)
{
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
    option.progress = m_maximum > 0 ? int((__int128(m_value) * kSteps) / m_maximum) : 0;
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}
