#pragma once
// Repaints a window at most once a frame. During a job the listing, labels
// and bar change thousands of times a second; painting each change would cost
// more than the downloads themselves, and the eye sees no difference.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

class FramePacer : public QObject {
    Q_OBJECT
public:
    FramePacer(QWidget* window, int frameMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    int m_frameMs;
    QElapsedTimer m_sinceSync;
    QTimer m_deferred;
    bool m_releasing = false;
};
