/*
 * Turns a failure, kept as a kind and a few raw fields, into one Czech text. failure_text is the
 * entry for a whole FailureReason: it picks the function for the kind and hands it the fields that
 * kind uses, while the reason functions can also be called directly with bare codes. Statuses,
 * libcurl results, errno values and the program's own rules have separate tables, and a code
 * without an entry falls back to a more general text. No state is kept between calls.
 */
#include "words/failure_text.h"

#include "words/system_error.h"

#include <curl/curl.h>

#include <cerrno>

namespace {

// Just the words that go in the brackets. An unlisted status gives an empty string, which
// reason_for_status tests to leave the brackets out.
QString status_name(long status)
{
    switch (status) {
    case 400: return QStringLiteral("chybný požadavek");
    case 401: return QStringLiteral("vyžaduje přihlášení");
    case 403: return QStringLiteral("přístup odepřen");
    case 404: return QStringLiteral("nenalezeno");
    case 405: return QStringLiteral("metoda není povolena");
    case 408: return QStringLiteral("vypršel čas požadavku");
    case 410: return QStringLiteral("trvale odstraněno");
    case 416: return QStringLiteral("rozsah nelze splnit");
    case 429: return QStringLiteral("příliš mnoho požadavků");
    case 451: return QStringLiteral("nedostupné z právních důvodů");
    case 500: return QStringLiteral("vnitřní chyba serveru");
    case 501: return QStringLiteral("neimplementováno");
    case 502: return QStringLiteral("chybná brána");
    case 503: return QStringLiteral("služba nedostupná");
    case 504: return QStringLiteral("brána neodpověděla včas");
    default: return {};
    }
}

} // namespace

QString reason_cancelled()
{
    return QStringLiteral("Zrušeno");
}

// The rules the program itself applies, as opposed to errors reported by libcurl or the system.
// reason_for_curl borrows the InvalidUrl text from here, so a malformed address reads the same
// whichever side noticed it.
QString reason_for(Failure f)
{
    switch (f) {
    case Failure::InvalidUrl: return QStringLiteral("Neplatná adresa");
    case Failure::WebPage: return QStringLiteral("Server poslal webovou stránku místo obrázku");
    case Failure::BadLength: return QStringLiteral("Server uvedl neplatnou velikost souboru");
    case Failure::NoLength: return QStringLiteral("Server neuvedl velikost souboru, nelze ověřit, že přišel celý");
    case Failure::InflatesTooFar:
        return QStringLiteral("Server poslal data, která se po rozbalení nevejdou do rozumné velikosti");
    case Failure::LibraryNotStarted: return QStringLiteral("Knihovnu libcurl nelze spustit");
    case Failure::TextForPicture: return QStringLiteral("Server poslal text místo obrázku");
    case Failure::EmptyBody: return QStringLiteral("Server poslal prázdnou odpověď");
    case Failure::DamagedPicture: return QStringLiteral("Obrázek je neúplný nebo poškozený");
    case Failure::SharedPlaceholder: return QStringLiteral("Zástupný obrázek: server posílá stejný obrázek pro všechna další čísla");
    case Failure::NoEnd: return QStringLiteral("Série nemá konec: server posílá obrázek pro každé číslo.");
    case Failure::ProgressHandler: return QStringLiteral("Průběh stahování nelze zobrazit");
    case Failure::HostDown: return QStringLiteral("Server je nedostupný");
    }
    // Reached by a value without a case. An empty text means "no reason to show" to the closing
    // box, which then leaves the line out.
    return {};
}

QString reason_placeholder_redirect(const QString& finalUrl)
{
    return QStringLiteral("Server místo obrázku poslal zástupný obrázek (%1)").arg(finalUrl);
}

QString reason_same_picture(qint64 number)
{
    return QStringLiteral("Stejný obrázek jako č. %1 (zástupný obrázek?)").arg(number);
}

QString reason_cut_short(qint64 received, qint64 length)
{
    return QStringLiteral("Spojení se přerušilo (přijato %1 z %2 bajtů)").arg(received).arg(length);
}

QString reason_option_refused(const char* option, int code)
{
    // Both values go in with one arg call, so a percent sign followed by a digit in the first
    // could not be taken for the second's place. The result is a QString of its own, so `option`
    // need not outlive the call.
    return QStringLiteral("Knihovna libcurl odmítla volbu %1: %2")
        .arg(QLatin1String(option), QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
}

QString reason_cookies_refused(int code)
{
    return QStringLiteral("Knihovna libcurl odmítla cookies úlohy: %1")
        .arg(QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
}

QString reason_probe_refused(int code)
{
    return QStringLiteral("Dotaz nelze připravit: %1").arg(QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
}

QString reason_transfer_refused(int multiCode)
{
    // A multi handle's code needs curl_multi_strerror: CURLMcode and CURLcode number their errors
    // separately, so the same integer means different things in each, and the easy variant would
    // describe another error.
    return QStringLiteral("Knihovna libcurl nepřijala přenos: %1")
        .arg(QString::fromUtf8(curl_multi_strerror(CURLMcode(multiCode))));
}

QString reason_engine_failed(int multiCode)
{
    return QStringLiteral("Chyba knihovny libcurl: %1").arg(QString::fromUtf8(curl_multi_strerror(CURLMcode(multiCode))));
}

QString reason_for_probe_status(long status)
{
    // Refused access is told apart first, then server errors from 500 up; what is left, such as
    // 418, gets the neutral sentence. A 503 gives "Server hlásí chybu (stav 503)."
    if (status == 401 || status == 403)
        return QStringLiteral("Server přístup k obrázku odmítl (stav %1).").arg(status);
    if (status >= 500)
        return QStringLiteral("Server hlásí chybu (stav %1).").arg(status);
    return QStringLiteral("Server odpověděl neočekávaným stavem %1.").arg(status);
}

QString seconds_text(int ms)
{
    // Whole seconds stay in integers: 60000 gives "60 s", and 0 gives "0 s".
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    // Parts of a second are kept to three significant digits, with the decimal point turned into
    // the Czech comma: 1500 gives "1,5 s" and 12345 gives "12,3 s". QString::number ignores the
    // locale, so there is always a point to replace.
    return QStringLiteral("%1 s").arg(QString::number(ms / 1000.0, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(',')));
}

QString reason_for_status(long status)
{
    // With a name, 404 gives "Server odpověděl 404 (nenalezeno)"; without one, 418 gives just
    // "Server odpověděl 418".
    const QString name = status_name(status);
    if (name.isEmpty())
        return QStringLiteral("Server odpověděl %1").arg(status);
    return QStringLiteral("Server odpověděl %1 (%2)").arg(status).arg(name);
}

QString reason_for_stall(int ms)
{
    return QStringLiteral("Server %1 neodpověděl").arg(seconds_text(ms));
}

QString reason_for_file_error(int err, const QString& path)
{
    // With the path the table's whole sentence; without it the short texts
    // a row has always had, where there is one.
    if (!path.isEmpty())
        return system_error_text(err, FileAction::Write, path);
    // Codes that mean the same to the user share a text: a used-up quota reads like a full disk,
    // and a path part that is not a folder like a folder that is missing.
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Na disku není místo");
    case EACCES:
    case EPERM:
        return QStringLiteral("Do složky nelze zapisovat (přístup odepřen)");
    case EROFS:
        return QStringLiteral("Složka je jen pro čtení");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Složka neexistuje");
    case ENAMETOOLONG:
        return QStringLiteral("Název souboru je příliš dlouhý");
    case EIO:
        return QStringLiteral("Chyba disku při zápisu");
    default:
        // Other codes get the general table's text, with an empty path as there is none to name.
        return system_error_text(err, FileAction::Write, {});
    }
}

// The libcurl code picks the sentence; `osErrno` only refines a failed connection or a broken send
// or receive, and `host` and `connectTimeoutMs` serve one case each. Zero for `osErrno` is fine
// and leaves the general wording.
QString reason_for_curl(int code, long osErrno, const QString& host, int connectTimeoutMs)
{
    switch (CURLcode(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Server %1 nebyl nalezen").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Proxy server nebyl nalezen");
    case CURLE_COULDNT_CONNECT:
        // From the most exact cause to the least: a refusal means the machine was reached but took
        // no connection, an unreachable network or host means the way there failed. Otherwise the
        // last sentence claims no cause.
        if (osErrno == ECONNREFUSED)
            return QStringLiteral("Spojení odmítnuto");
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return QStringLiteral("Server není dostupný ze sítě");
        return QStringLiteral("Nelze se spojit se serverem");
    case CURLE_OPERATION_TIMEDOUT:
        // The limit is shown as passed in, so it has to be the one the transfer really had: 30000
        // gives "do 30 s".
        return QStringLiteral("Spojení se serverem se nepodařilo navázat do %1").arg(seconds_text(connectTimeoutMs));
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Certifikát serveru není důvěryhodný");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Zabezpečené spojení se nepodařilo navázat");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Seznam důvěryhodných certifikátů nelze načíst");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // Only a reset by the other side is blamed on the server; other send and receive errors
        // say just that the connection broke.
        if (osErrno == ECONNRESET)
            return QStringLiteral("Server spojení přerušil");
        return QStringLiteral("Spojení se přerušilo");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Spojení se přerušilo před koncem souboru");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Server neposlal žádnou odpověď");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("Příliš mnoho přesměrování");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("Adresa nebo přesměrování vede na nepodporovaný protokol");
    case CURLE_URL_MALFORMAT:
        return reason_for(Failure::InvalidUrl);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Server poslal poškozená komprimovaná data");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Server odpověděl nesrozumitelně");
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("Chyba protokolu HTTP/2");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Nedostatek paměti");
    default:
        // The lead is Czech, but the description after it is libcurl's own, in English. A code
        // that users meet often deserves its own case above.
        return QStringLiteral("Chyba přenosu: %1").arg(QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
    }
}

// The fields of a FailureReason change meaning with its kind: `text` is a host for Curl, a path
// for File, an address for PlaceholderRedirect and an option's name for OptionRefused, while
// `number` is an earlier image for SamePicture but the bytes received for CutShort. Whoever fills
// one in must follow the pairing made here.
QString failure_text(const FailureReason& r)
{
    using K = FailureReason::Kind;
    switch (r.kind) {
    case K::None: return {};
    case K::Rule: return reason_for(r.rule);
    case K::Status: return reason_for_status(r.code);
    case K::Curl: return reason_for_curl(int(r.code), r.osErrno, r.text, r.ms);
    // The errno travels in `osErrno`, not in `code`. An empty `text` selects the short wording
    // without a path.
    case K::File: return reason_for_file_error(int(r.osErrno), r.text);
    case K::Stall: return reason_for_stall(r.ms);
    case K::Cancelled: return reason_cancelled();
    case K::PlaceholderRedirect: return reason_placeholder_redirect(r.text);
    case K::SamePicture: return reason_same_picture(r.number);
    case K::CutShort: return reason_cut_short(r.number, r.length);
    // The temporary byte array lives until the whole return expression is evaluated, so the
    // pointer stays valid throughout the call.
    case K::OptionRefused: return reason_option_refused(r.text.toLatin1().constData(), int(r.code));
    case K::CookiesRefused: return reason_cookies_refused(int(r.code));
    case K::ProbeRefused: return reason_probe_refused(int(r.code));
    case K::TransferRefused: return reason_transfer_refused(int(r.code));
    case K::EngineFailed: return reason_engine_failed(int(r.code));
    case K::ProbeStatus: return reason_for_probe_status(r.code);
    // Passed on unchanged, so it must already hold words fit for the user.
    case K::Runtime: return r.text;
    }
    return {};
}
