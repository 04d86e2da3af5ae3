#include "libcurl_ready.h"

#include <curl/curl.h>

bool libcurl_ready()
{
    // A function-local static: one call into libcurl, whichever test asks first.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK;
}
