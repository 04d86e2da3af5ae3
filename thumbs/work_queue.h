#pragma once
// The order in which a grid's thumbnails are made: the visible cells first,
// top to bottom, then the others by their distance from what is seen, so
// that scrolling on finds its next cells ready. Pure; the pool locks it.

#include <QString>

#include <map>
#include <optional>

struct ThumbWork {
    int cell = 0;
    QString path;
};

class WorkQueue {
public:
    // Replaces any work of the same cell.
    void push(const ThumbWork& w);
    // The cells seen now, first to last; the order of the rest follows from it.
    void setVisible(int first, int last);
    // The work to do next, taken out of the queue.
    std::optional<ThumbWork> takeNext();
    // Every cell out of sight is forgotten (the window is closing).
    void dropOffScreen();
    void clear() { m_work.clear(); }
    bool empty() const { return m_work.empty(); }
    size_t size() const { return m_work.size(); }

    // How far a cell is from being seen: 0 for a visible one.
    static int distance(int cell, int first, int last);

private:
    std::map<int, QString> m_work;   // by cell
    int m_first = 0;
    int m_last = -1;
};
