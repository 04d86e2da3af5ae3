/*
 * Keeps a number within a range and moves it by one from two arrow buttons or the keyboard. Clicks
 * and keys both go through stepBy, which signals only a real change. The buttons are laid out
 * again on each resize and focus change, since the focus frame needs room around them.
 */
#include "app/sipky_widget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

SipkyWidget::SipkyWidget(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)), m_min(minimum), m_max(maximum),
      m_position(minimum)
{
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it was.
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
    // clamp needs m_min to be no greater than m_max; the constructor does not check it.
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
    placeButtons();
}

void SipkyWidget::placeButtons()
{
    // The buttons cover the widget; with the focus they leave a pixel around
    // them for the frame.
    const QRect area = hasFocus() ? rect().adjusted(1, 1, -1, -1) : rect();
    const int half = area.height() / 2;
    m_up->setGeometry(area.x(), area.y(), area.width(), half);
    // The lower button takes the odd pixel: a height of 17 splits into 8 and 9.
    m_down->setGeometry(area.x(), area.y() + half, area.width(), area.height() - half);
}

void SipkyWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        stepBy(1);
    else if (event->key() == Qt::Key_Down)
        stepBy(-1);
    else
        QWidget::keyPressEvent(event);
}

void SipkyWidget::focusInEvent(QFocusEvent* event)
{
    // hasFocus() already gives the new state here, so the buttons shrink to uncover the frame.
    placeButtons();
    update();
    QWidget::focusInEvent(event);
}

void SipkyWidget::focusOutEvent(QFocusEvent* event)
{
    placeButtons();
    update();
    QWidget::focusOutEvent(event);
}

void SipkyWidget::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Highlight));
    // drawRect reaches one pixel past the given width and height; unadjusted, the right and bottom
    // lines would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SipkyWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_up->setEnabled(isEnabled());
        m_down->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}
