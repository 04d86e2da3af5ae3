#pragma once
// Splits a typed address into what the fetcher connects to.

#include <QString>

struct SplitUrlResult {
    bool secure = false;   // https
    QString host;          // as typed, port removed
    int port = 80;         // -1 when the typed port is not a number
    QString path;          // begins with "/" when the address had one
};

// Case-insensitive scheme; no scheme means http. Everything before the first
// "/" after the scheme is the host (with an optional ":port").
SplitUrlResult SplitUrl(const QString& url);

// The address handed to libcurl: scheme, host, port and a path whose spaces,
// control and non-ASCII characters are percent-encoded. Empty when the address
// cannot be connected to.
QByteArray RequestUrl(const SplitUrlResult& parts);
