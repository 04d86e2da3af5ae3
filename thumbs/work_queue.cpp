#include "thumbs/work_queue.h"

void WorkQueue::push(const ThumbWork& w)
{
    m_work[w.cell] = w.path;
}

void WorkQueue::setVisible(int first, int last)
{
    m_first = first;
    m_last = last;
}

int WorkQueue::distance(int cell, int first, int last)
{
    if (cell < first)
        return first - cell;
    if (cell > last)
        return cell - last;
    return 0;
}

std::optional<ThumbWork> WorkQueue::takeNext()
{
    if (m_work.empty())
        return std::nullopt;
    // The first visible cell, when any is waiting: the map is in the cells' order.
    auto it = m_work.lower_bound(m_first);
    if (it == m_work.end() || it->first > m_last) {
        // None visible: the nearest one below or above, below on a tie
        // (a view is read, and scrolled, downwards).
        auto below = it;
        auto above = it == m_work.begin() ? m_work.end() : std::prev(it);
        if (below == m_work.end())
            it = above;
        else if (above == m_work.end())
            it = below;
        else
            it = distance(below->first, m_first, m_last) <= distance(above->first, m_first, m_last) ? below : above;
    }
    ThumbWork w{it->first, it->second};
    m_work.erase(it);
    return w;
}

void WorkQueue::dropOffScreen()
{
    for (auto it = m_work.begin(); it != m_work.end();) {
        if (distance(it->first, m_first, m_last) > 0)
            it = m_work.erase(it);
        else
            ++it;
    }
}
