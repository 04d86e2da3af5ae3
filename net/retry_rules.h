#pragma once
// When a failed attempt is worth another, and how long to wait before it.

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>

// 408, 429, 500, 502, 503 and 504: the server may answer differently soon.
bool is_transient_status(long status);

// libcurl results that say the connection, not the request, went wrong:
// refused, reset, closed early, timed out.
bool is_transient_curl_error(int code);

// The wait before further attempt `attempt` (1, 2, …): baseMs doubled per
// attempt up to maxMs. A server's Retry-After stands in its place, capped at
// retryAfterMaxMs.
int64_t retry_wait_ms(int attempt, int baseMs, int maxMs, std::optional<int64_t> retryAfterMs,
                      int retryAfterMaxMs);

// A Retry-After value, delta-seconds or an HTTP date, as milliseconds from
// `now`; a date already past gives 0. Empty when it is neither.
std::optional<int64_t> parse_retry_after(const std::string& value, std::time_t now);
