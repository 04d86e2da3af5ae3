#pragma once
// A probe's own state across its attempts: whether it asks by GET of the
// first byte (the server refused HEAD), whether it cut an answer short on
// purpose, and the status it came to. Engine thread; the main thread reads it
// after the completion arrived.

class ProbeState {
public:
    // An attempt starts: HEAD, unless a GET was asked for or already needed.
    void start(bool ranged)
    {
        m_cut = false;
        m_status = 0;
        if (!m_get)
            m_get = ranged;
    }
    bool usesGet() const { return m_get; }
    void useGet() { m_get = true; }
    // The answer is known; the rest of its body is not wanted.
    void cut() { m_cut = true; }
    bool wasCut() const { return m_cut; }
    void answered(long status) { m_status = status; }
    long status() const { return m_status; }

private:
    bool m_get = false;
    bool m_cut = false;
    long m_status = 0;
};
