#include "app/sipky_widget.h"

#include <QEvent>
#include <QToolButton>

SipkyWidget::SipkyWidget(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)), m_min(minimum), m_max(maximum),
      m_position(minimum)
{
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(7, 5));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    setFocusPolicy(Qt::TabFocus);
}

void SipkyWidget::setPosition(int position)
{
    m_position = std::clamp(position, m_min, m_max);
}

void SipkyWidget::stepBy(int steps)
{
    const int next = std::clamp(m_position + steps, m_min, m_max);
    if (next == m_position)
        return;
    m_position = next;
    emit moved(m_position);
}

void SipkyWidget::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

void SipkyWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_up->setEnabled(isEnabled());
        m_down->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}
