#pragma once
// What the checks of an attempt decided of its response: whether it was
// judged yet, whether its body is wanted, and why not. Engine thread; the main
// thread reads it after the completion arrived.

class BodyVerdict {
public:
    // A new attempt: nothing is judged.
    void reset() { *this = BodyVerdict(); }

    // The response is being judged (by its first byte, or by its end when it
    // has no body).
    void startCheck() { m_checked = true; }
    void setAccepted(bool accepted) { m_accepted = accepted; }
    // A non-2xx answer: its page is read and dropped.
    void rejectStatus() { m_statusRejected = true; }
    // A web page in place of the picture: dropped as a 404 would be, and never
    // tried again.
    void rejectPage() { m_statusRejected = m_page = m_permanent = true; }
    // A web page found in place of the picture once its body was in: the
    // image is missing, and no other attempt is made.
    void markPage() { m_page = m_permanent = true; }
    // Nothing another attempt could change.
    void failForGood() { m_permanent = true; }

    bool checked() const { return m_checked; }
    bool accepted() const { return m_accepted; }
    bool statusRejected() const { return m_statusRejected; }
    bool permanent() const { return m_permanent; }
    bool page() const { return m_page; }

private:
    bool m_checked = false;
    bool m_accepted = false;
    bool m_statusRejected = false;
    bool m_permanent = false;
    bool m_page = false;
};
