/*
 * Builds a libcurl string list line by line, giving either the whole list or null.
 */
#include "net/header_list.h"

curl_slist* (*append_header_line)(curl_slist* list, const char* line) = curl_slist_append;

curl_slist* make_header_list(const QByteArrayList& lines)
{
    // With no lines this stays null, which a caller cannot tell from failure.
    curl_slist* list = nullptr;
    for (const QByteArray& line : lines) {
        // On failure libcurl leaves the list as it was.
        curl_slist* longer = append_header_line(list, line.constData());
        if (!longer) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return list;
}
