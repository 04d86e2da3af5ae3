#pragma once
// What every transfer of a fetcher, or of a whole job, is sent with: the one
// list of these fields. A job builds it once and its transfers share it
// read-only; a single fetcher's published properties are this struct.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CookieSession;
class HostBook;

// What one attempt asked and what came back, for a front end that shows each
// (the command line's -v). Never a header's value: the address is without
// its user and password.
struct AttemptReport {
    const char* method = "GET";
    QString url;
    long status = 0;   // the reply's; 0: none came
};

struct TransferSettings {
    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("HTTPGet/1.0");
    bool BinaryData = false;
    bool UseCache = false;
    QString UserName;
    QString Password;
    QString PostQuery;
    // Nothing may hang: no connection within ConnectTimeoutMs, or no byte for
    // StallTimeoutMs, ends the attempt.
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;
    // Extra trusted certificates (PEM); empty means the system's store only.
    QString CAFile;
    // Further attempts after a transient failure (refused, reset, closed
    // early, timed out, 408/429/500/502/503/504), the first after RetryBaseMs,
    // each wait doubled up to RetryMaxMs; a Retry-After header replaces the
    // wait, capped at RetryAfterMaxMs.
    int Retries = 0;
    int RetryBaseMs = 1000;
    int RetryMaxMs = 30000;
    int RetryAfterMaxMs = 60000;
    // Sent with every request, "Name: value" each, or "Name;" for an empty
    // value (checked by the caller). Authorization and Cookie among them never
    // follow a redirect to another host.
    QStringList Headers;
    // The receive rate of one transfer, bytes/s; 0 is no limit.
    qint64 MaxRecvSpeed = 0;
    // The job's cookies: each host gets its own, and what a server sets is
    // sent back for the rest of the job. None when null.
    std::shared_ptr<CookieSession> Cookies;
    // The job's hosts: which are down, which paused (net/host_health.h).
    // None: every transfer on its own.
    std::shared_ptr<HostBook> Hosts;
    // Told of each attempt as it ends, on the engine's thread. None: nobody asks.
    std::function<void(const AttemptReport&)> OnAttempt;
    // A saved file takes the server's Last-Modified as its modification time.
    bool ServerTime = true;
    // A received picture is checked before it gets its name. Always on in
    // the program; the benchmark turns it off to show what the check costs.
    bool CheckPictures = true;
};

// What one transfer is about, beside the settings it shares.
struct TransferRequest {
    QString URL;
    QString FileName;
    QString Referer;          // sent when not empty
    qint64 Number = -1;       // the image's serial number in its series; -1 none
    bool Progress = false;    // whether anyone listens to progress
    bool Early = false;       // asked for before its turn
    // Asks about URL without fetching it: HEAD, or a GET of its first byte.
    bool Probe = false;
    bool RangedProbe = false;   // the GET from the start: the server refuses HEAD
};
