#pragma once
// What libcurl knows of a transfer, read with its result checked.

#include <curl/curl.h>

// The value, or `fallback` where libcurl has none to give.
template <typename T>
T easy_info(CURL* easy, CURLINFO what, T fallback)
{
    T value = fallback;
    return curl_easy_getinfo(easy, what, &value) == CURLE_OK ? value : fallback;
}
