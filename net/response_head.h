#pragma once
// The head of the attempt's current response, read line by line as libcurl
// hands it over: its status, its framing and length, how long it asks a
// retry to wait, its validators. A status line (after a redirect or a 100)
// starts a new response, whose own lines decide. Engine thread; the main
// thread reads the validators after the completion arrived.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ResponseHead {
public:
    // A new attempt: nothing of the one before counts.
    void reset() { *this = ResponseHead(); }
    // One line of a head, its line end included.
    void read(const char* data, std::size_t len);

    // Whether the attempt has had a line of any response.
    bool got() const { return m_got; }
    // As the status line said; 0 before one.
    long status() const { return m_status; }
    bool http2() const { return m_http2; }
    bool chunked() const { return m_chunked; }
    bool haveLength() const { return m_haveLength; }
    // A Content-Length that is no number.
    bool badLength() const { return m_badLength; }
    qint64 length() const { return m_length; }
    // The length a whole body has, when its framing tells it; -1 otherwise.
    qint64 knownLength() const { return m_haveLength && !m_chunked ? m_length : -1; }
    const std::optional<int64_t>& retryAfterMs() const { return m_retryAfterMs; }
    const std::string& etag() const { return m_etag; }
    const std::string& lastModified() const { return m_lastModified; }

private:
    void startResponse(const std::string& statusLine);
    void readField(const std::string& name, const std::string& value);

    bool m_got = false;
    long m_status = 0;
    bool m_http2 = false;
    bool m_haveLength = false;
    bool m_badLength = false;
    bool m_chunked = false;
    qint64 m_length = -1;
    std::optional<int64_t> m_retryAfterMs;
    std::string m_etag;
    std::string m_lastModified;
};
