// A fixed-capacity first-in first-out queue of packets, each with the moment
// it is due to leave. Every packet gets the same delay, so the order of
// arrival is the order of departure and a ring is enough. Memory is taken
// once: a full queue drops, it never grows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class DelayQueue {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kSlotBytes = 2048; // above an MTU of 1500

    explicit DelayQueue(std::size_t capacity)
        : m_due(capacity), m_len(capacity), m_data(capacity * kSlotBytes) {}

    // False when the queue is full or the packet does not fit a slot.
    bool push(Clock::time_point due, const void* packet, std::size_t len)
    {
        if (m_size == m_due.size() || len > kSlotBytes)
            return false;
        const std::size_t slot = (m_head + m_size) % m_due.size();
        m_due[slot] = due;
        m_len[slot] = static_cast<std::uint16_t>(len);
        std::memcpy(&m_data[slot * kSlotBytes], packet, len);
        ++m_size;
        return true;
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    Clock::time_point frontDue() const { return m_due[m_head]; }
    const unsigned char* frontData() const { return &m_data[m_head * kSlotBytes]; }
    std::size_t frontLen() const { return m_len[m_head]; }

    void pop()
    {
        m_head = (m_head + 1) % m_due.size();
        --m_size;
    }

private:
    std::vector<Clock::time_point> m_due;
    std::vector<std::uint16_t> m_len;
    std::vector<unsigned char> m_data;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};
