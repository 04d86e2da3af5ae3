#pragma once
// Why a transfer failed, said in Czech for the user: the status, connection,
// certificate, disk or time-out behind it, not libcurl's English.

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

// "60 s", "0,5 s".
QString seconds_text(int ms);
