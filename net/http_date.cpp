#include "net/http_date.h"

#include <curl/curl.h>

#include <array>
#include <cstring>
#include <optional>

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t(era) * 146097 + doe - 719468;
}

std::optional<int> digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return std::nullopt;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The punctuation of "Sun, 06 Nov 1994 08:49:37 GMT", where the fields sit.
bool fixdate_shape(const std::string& t)
{
    return t.size() == 29 && t[3] == ',' && t[4] == ' ' && t[7] == ' ' && t[11] == ' ' && t[16] == ' '
        && t[19] == ':' && t[22] == ':' && t.compare(25, 4, " GMT") == 0;
}

// 0 for January; -1 for no month.
int month_of(const char* name)
{
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (std::memcmp(name, months[size_t(i)], 3) == 0)
            return i;
    return -1;
}

bool day_exists(int year, int month, int day)
{
    static constexpr int monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day >= 1 && day <= monthDays[month] && (month != 1 || day < 29 || leap);
}

// The form every server sends today, "Sun, 06 Nov 1994 08:49:37 GMT", read
// without the general parser: it is read for every image.
std::optional<std::time_t> imf_fixdate(const std::string& t)
{
    if (!fixdate_shape(t))
        return std::nullopt;
    const int month = month_of(t.data() + 8);
    const auto day = digits(t.data() + 5, 2), year = digits(t.data() + 12, 4);
    const auto h = digits(t.data() + 17, 2), mi = digits(t.data() + 20, 2), s = digits(t.data() + 23, 2);
    if (month < 0 || !day || !year || !h || !mi || !s)
        return std::nullopt;
    if (!day_exists(*year, month, *day) || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    return std::time_t(days_from_civil(*year, month + 1, *day) * 86400 + *h * 3600 + *mi * 60 + *s);
}

} // namespace

std::time_t http_date(const std::string& text)
{
    // -1 stands for no date: the second before 1970 is read as 1970, as
    // the general parser reads it.
    if (const auto fast = imf_fixdate(text))
        return *fast == -1 ? 0 : *fast;
    // The obsolete forms, and whatever else a server writes.
    return curl_getdate(text.c_str(), nullptr);
}
