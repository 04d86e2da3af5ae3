#pragma once
// Up-down arrows attached to a one-digit field, moving it within a range.
// A Tab stop of its own: the Up and Down keys move it, and a frame in the
// highlight colour shows that it has the focus.

#include <QWidget>

class QToolButton;

class SipkyWidget : public QWidget {
    Q_OBJECT
public:
    SipkyWidget(int minimum, int maximum, QWidget* parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position);   // clamped; emits nothing
    void stepBy(int steps);           // clamped; emits moved when it changed

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void moved(int position);

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeButtons();

    QToolButton* m_up;
    QToolButton* m_down;
    int m_min;
    int m_max;
    int m_position;
};
