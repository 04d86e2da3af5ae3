#pragma once
// What a transfer came to, beyond its success: whether its completion is
// queued, the final answer's type, and where the body came from after
// redirects. The engine thread sets it; the main thread reads it after the
// completion arrived.

#include <QString>

class TransferOutcome {
public:
    void complete() { m_completed = true; }
    bool completed() const { return m_completed; }
    // libcurl's type of the final answer; null for none.
    void setContentType(const char* type) { m_contentType = type ? QString::fromUtf8(type) : QString(); }
    const QString& contentType() const { return m_contentType; }
    // libcurl's address of the final answer; null: the one asked for.
    void setFinalUrl(const char* final, const QString& asked)
    {
        m_finalUrl = final ? QString::fromUtf8(final) : asked;
    }
    const QString& finalUrl() const { return m_finalUrl; }

private:
    bool m_completed = false;
    QString m_contentType;
    QString m_finalUrl;
};
