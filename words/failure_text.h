#pragma once
// The words of a failure, in Czech for the user: the status, connection,
// certificate, disk or time-out behind it, not libcurl's English. Every such
// text of the fetcher, the search for a series' end and the check is here.

#include "job/failure_reason.h"

#include <QString>

// "Server odpověděl 404 (nenalezeno)".
QString reason_for_status(long status);

// A libcurl result; `osErrno` is what the system said (CURLINFO_OS_ERRNO),
// `host` the server's name, `connectTimeoutMs` the limit a connection had.
QString reason_for_curl(int code, long osErrno, const QString& host, int connectTimeoutMs);

// A file in the target folder that could not be created or written; with
// its path when known.
QString reason_for_file_error(int err, const QString& path = {});

// No byte arrived for that long: "Server 60 s neodpověděl".
QString reason_for_stall(int ms);

// A transfer that was cancelled: "Zrušeno".
QString reason_cancelled();

QString reason_for(Failure f);

// Any failure's words; empty for none.
QString failure_text(const FailureReason& r);

// A placeholder in place of the picture asked for: a redirect to an address
// without its number, or the same picture as the earlier number `number`.
QString reason_placeholder_redirect(const QString& finalUrl);
QString reason_same_picture(qint64 number);

// The body ended early: "Spojení se přerušilo (přijato 10 z 20 bajtů)".
QString reason_cut_short(qint64 received, qint64 length);

// libcurl refused what a transfer asks of it; `code` is its CURLcode or,
// for the multi handle, its CURLMcode.
QString reason_option_refused(const char* option, int code);
QString reason_cookies_refused(int code);
QString reason_probe_refused(int code);
QString reason_transfer_refused(int multiCode);
QString reason_engine_failed(int multiCode);

// A status that ends the search for a series' end, with the status named:
// "Server přístup k obrázku odmítl (stav 403)."
QString reason_for_probe_status(long status);

// "60 s", "0,5 s".
QString seconds_text(int ms);
