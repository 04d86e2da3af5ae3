#pragma once
// A request's header lines as the list libcurl sends them.

#include <QByteArrayList>

#include <curl/curl.h>

// How a line joins the list: curl_slist_append, or in a test one that fails.
extern curl_slist* (*append_header_line)(curl_slist* list, const char* line);

// The lines in order, for CURLOPT_HTTPHEADER; the caller frees the list. Null
// when a line could not be added (out of memory): what was built is freed,
// and no request goes out with part of its headers.
curl_slist* make_header_list(const QByteArrayList& lines);
