#pragma once
// Why a transfer or a probe failed, said in Czech for the user: the status,
// connection, certificate, disk or time-out behind it, not libcurl's English.
// Every such text of the fetcher and of the search for a series' end is here.

#include <QString>

// "Server odpověděl 404 (nenalezeno)".
QString reason_for_status(long status);

// A libcurl result; `osErrno` is what the system said (CURLINFO_OS_ERRNO),
// `host` the server's name, `connectTimeoutMs` the limit a connection had.
QString reason_for_curl(int code, long osErrno, const QString& host, int connectTimeoutMs);

// A file in the target folder that could not be created or written.
QString reason_for_file_error(int err);

// No byte arrived for that long: "Server 60 s neodpověděl".
QString reason_for_stall(int ms);

// A transfer that was cancelled: "Zrušeno".
QString reason_cancelled();

// What a reply or the library did wrong, where no status, result code or
// system error says it.
enum class Failure {
    InvalidUrl,          // "Neplatná adresa", as libcurl's own malformed address
    WebPage,             // a page in place of a picture
    BadLength,           // a Content-Length that is no number
    NoLength,            // nothing tells a whole body from a cut one
    InflatesTooFar,      // a compressed body that decodes past any sense
    LibraryNotStarted,   // libcurl cannot start, or gives no handle
    TextForPicture,      // a text sent as a picture
    EmptyBody,           // a 2xx answer without a byte
    DamagedPicture,      // a picture cut short or damaged
    NoEnd,               // the search for a series' end met no missing number up to the top
};
QString reason_for(Failure f);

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
