#pragma once
// Why a transfer, a probe or a check failed, as a value: the status, the
// library's result, the system's error or the rule behind it. Its words are
// chosen once, by words/failure_text.

#include <QString>

// What a reply or the library did wrong, where no status, result code or
// system error says it.
enum class Failure {
    InvalidUrl,          // as libcurl's own malformed address
    WebPage,             // a page in place of a picture
    BadLength,           // a Content-Length that is no number
    NoLength,            // nothing tells a whole body from a cut one
    InflatesTooFar,      // a compressed body that decodes past any sense
    LibraryNotStarted,   // libcurl cannot start, or gives no handle
    TextForPicture,      // a text sent as a picture
    EmptyBody,           // a 2xx answer without a byte
    DamagedPicture,      // a picture cut short or damaged
    NoEnd,               // the search for a series' end met no missing number up to the top
    SharedPlaceholder,   // one body for every number from here to the job's last: the host's placeholder
    ProgressHandler,     // the front end could not take a progress report
    HostDown,            // several attempts in a row reached no server: the rest of its images are not tried
};

struct FailureReason {
    enum class Kind {
        None,
        Rule,                  // `rule`
        Status,                // `code`: the HTTP status
        Curl,                  // `code`: a CURLcode; `osErrno`, `text` the host, `ms` the connect limit
        File,                  // `osErrno`: why the file could not be written; `text` its path, when known
        Stall,                 // `ms`: no byte came for that long
        Cancelled,
        PlaceholderRedirect,   // `text`: where the redirect ended
        SamePicture,           // `number`: the earlier image it repeats
        CutShort,              // `number` bytes of `length`
        OptionRefused,         // `text` the option, `code` its CURLcode
        CookiesRefused,        // `code`: a CURLcode
        ProbeRefused,          // `code`: a CURLcode
        TransferRefused,       // `code`: a CURLMcode
        EngineFailed,          // `code`: a CURLMcode
        ProbeStatus,           // `code`: the status that ended a search
        Runtime,               // `text`: what the runtime said (no thread for a transfer)
    };
    Kind kind = Kind::None;
    Failure rule = Failure::InvalidUrl;
    long code = 0;
    long osErrno = 0;
    int ms = 0;
    qint64 number = 0;
    qint64 length = 0;
    QString text;

    bool isNone() const { return kind == Kind::None; }
    bool operator==(const FailureReason&) const = default;

    static FailureReason of(Failure f) { return make(Kind::Rule, [&](FailureReason& r) { r.rule = f; }); }
    static FailureReason status(long s) { return make(Kind::Status, [&](FailureReason& r) { r.code = s; }); }
    static FailureReason curl(int c, long osErr, const QString& host, int connectTimeoutMs)
    {
        return make(Kind::Curl, [&](FailureReason& r) {
            r.code = c;
            r.osErrno = osErr;
            r.text = host;
            r.ms = connectTimeoutMs;
        });
    }
    static FailureReason file(int err, const QString& path = {})
    {
        return make(Kind::File, [&](FailureReason& r) {
            r.osErrno = err;
            r.text = path;
        });
    }
    static FailureReason stall(int limitMs) { return make(Kind::Stall, [&](FailureReason& r) { r.ms = limitMs; }); }
    static FailureReason cancelled() { return make(Kind::Cancelled, [](FailureReason&) {}); }
    static FailureReason placeholderRedirect(const QString& finalUrl)
    {
        return make(Kind::PlaceholderRedirect, [&](FailureReason& r) { r.text = finalUrl; });
    }
    static FailureReason samePicture(qint64 earlier)
    {
        return make(Kind::SamePicture, [&](FailureReason& r) { r.number = earlier; });
    }
    static FailureReason cutShort(qint64 received, qint64 length)
    {
        return make(Kind::CutShort, [&](FailureReason& r) {
            r.number = received;
            r.length = length;
        });
    }
    static FailureReason optionRefused(const char* option, int c)
    {
        return make(Kind::OptionRefused, [&](FailureReason& r) {
            r.text = QString::fromLatin1(option);
            r.code = c;
        });
    }
    static FailureReason runtime(const QString& what)
    {
        return make(Kind::Runtime, [&](FailureReason& r) { r.text = what; });
    }
    static FailureReason withCode(Kind k, long c)
    {
        return make(k, [&](FailureReason& r) { r.code = c; });
    }

private:
    template <typename F>
    static FailureReason make(Kind k, F&& fill)
    {
        FailureReason r;
        r.kind = k;
        fill(r);
        return r;
    }
};
