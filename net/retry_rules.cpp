/*
 * Decides which failures are worth repeating and how long to pause first. parse_retry_after()
 * turns the server's header into milliseconds, and retry_wait_ms() takes such a value in place of
 * its own doubling. No state is kept between calls; the current time is a parameter.
 */
#include "net/retry_rules.h"

#include "net/http_date.h"

#include <curl/curl.h>

#include <algorithm>

bool is_transient_status(long status)
{
    switch (status) {
    case 408: case 429: case 500: case 502: case 503: case 504:
        return true;
    default:
        return false;
    }
}

bool is_transient_curl_error(int code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

int64_t retry_wait_ms(int attempt, int baseMs, int maxMs, std::optional<int64_t> retryAfterMs,
                      int retryAfterMaxMs)
{
    if (retryAfterMs)
        return std::clamp<int64_t>(*retryAfterMs, 0, std::max(0, retryAfterMaxMs));
    int64_t wait = std::max(0, baseMs);
    // With baseMs 500 and maxMs 3000, attempts 1 to 4 wait 500, 1000, 2000 and 3000 ms: the last
    // doubling reaches 4000 and is clamped. Stopping at maxMs also keeps a high attempt number
    // from overflowing the value.
    for (int i = 1; i < attempt && wait < maxMs; ++i)
        wait *= 2;
    return std::clamp<int64_t>(wait, 0, std::max(0, maxMs));
}

std::optional<int64_t> parse_retry_after(const std::string& value, std::time_t now)
{
    const auto begin = value.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    const auto end = value.find_last_not_of(" \t\r\n");
    const std::string v = value.substr(begin, end - begin + 1);
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Anything longer than a day's worth of digits is capped anyway.
        if (v.size() > 9)
            return int64_t(999999999) * 1000;
        // Nine digits at most, so neither stoll nor the product can overflow; "120" gives 120000.
        return int64_t(std::stoll(v)) * 1000;
    }
    const std::time_t at = http_date(v);
    if (at == -1)
        return std::nullopt;
    return at <= now ? 0 : int64_t(at - now) * 1000;
}
