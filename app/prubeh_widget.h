#pragma once
// The progress bar. QProgressBar repaints synchronously on every new value,
// which during a series of small images costs more than the downloads; this
// one asks for a repaint and is drawn with the style's own progress bar.
// Its range is 64-bit, so a file past 2 GiB fills it correctly.

#include <QWidget>

class PrubehWidget : public QWidget {
    Q_OBJECT
public:
    explicit PrubehWidget(QWidget* parent = nullptr);

    void setProgress(qint64 maximum, qint64 value);
    void setValue(qint64 value) { setProgress(m_maximum, value); }
    // A bar that moves by itself while the total is not known.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    qint64 maximum() const { return m_maximum; }
    qint64 value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qint64 m_maximum = 100;
    qint64 m_value = 0;
    bool m_busy = false;
    class QTimer* m_animation = nullptr;
};
