#pragma once
// A date of an HTTP header (Last-Modified, Retry-After), as seconds since
// the epoch; -1 when it is none.

#include <ctime>
#include <string>

std::time_t http_date(const std::string& text);
