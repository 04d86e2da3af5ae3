/*
 * Turns header lines, given one at a time, into the fields that describe the current response. A
 * status line clears what the response before it left; a later line is split at its first colon
 * into a lower-cased name and a trimmed value. Lines without a colon, such as the blank one that
 * ends a head, change nothing.
 */
#include "net/response_head.h"

#include "net/retry_rules.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {

bool allDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string trim(std::string s)
{
    const auto ws = " \t\r\n";
    // For a string of white space alone the search gives npos, so everything is erased here and
    // the erase below starts at 0.
    s.erase(0, s.find_first_not_of(ws));
    const auto end = s.find_last_not_of(ws);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void ResponseHead::read(const char* data, std::size_t len)
{
    m_got = true;
    const std::string line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        startResponse(line);
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return;
    readField(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
}

void ResponseHead::startResponse(const std::string& statusLine)
{
    m_http2 = statusLine.rfind("HTTP/2", 0) == 0 || statusLine.rfind("HTTP/3", 0) == 0;
    const auto space = statusLine.find(' ');
    // "HTTP/1.1 404 Not Found" gives 404: atol stops at the first character after the digits.
    m_status = space == std::string::npos ? 0 : std::atol(statusLine.c_str() + space + 1);
    m_haveLength = m_badLength = m_chunked = false;
    m_length = -1;
    m_retryAfterMs.reset();
    m_etag.clear();
    m_lastModified.clear();
}

void ResponseHead::readField(const std::string& name, const std::string& value)
{
    if (name == "content-length") {
        // libcurl alone would take "12abc" as 12.
        if (!allDigits(value) || value.size() > 18) {
            // A valid length on a later line of the same response does not clear this mark.
            m_badLength = true;
            m_haveLength = false;
        } else {
            // At most 18 digits get here, so the value fits in 64 bits and stoll cannot throw.
            m_length = std::stoll(value);
            m_haveLength = true;
        }
    } else if (name == "transfer-encoding" && !m_http2) {
        // HTTP/2 and HTTP/3 frame bodies themselves, so the field counts only for older versions.
        m_chunked = lower(value).find("chunked") != std::string::npos;
    } else if (name == "retry-after") {
        m_retryAfterMs = parse_retry_after(value, std::time(nullptr));
    } else if (name == "etag") {
        m_etag = value;
    } else if (name == "last-modified") {
        m_lastModified = value;
    }
}
