#include "net/split_url.h"

SplitUrlResult SplitUrl(const QString& url)
{
    SplitUrlResult r;
    QString rest = url;
    const QString lower = url.toLower();
    if (lower.startsWith(QLatin1String("https://"))) {
        r.secure = true;
        r.port = 443;
        rest = url.mid(8);
    } else if (lower.startsWith(QLatin1String("http://"))) {
        rest = url.mid(7);
    }

    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString host;
    if (slash < 0) {
        // Without a slash the whole rest is the path and the host stays empty, so RequestUrl()
        // gives nothing for it.
        host.clear();
        r.path = rest;
    } else {
        host = rest.left(slash);
        r.path = rest.mid(slash);
    }

    // An explicit port; "[::1]:8080" keeps its brackets in the host.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    const qsizetype bracket = host.lastIndexOf(QLatin1Char(']'));
    // In "[::1]" the last colon is at 2 and the bracket at 4, so the colon belongs to the address
    // and no port is cut off.
    if (colon >= 0 && colon > bracket) {
        const QString portText = host.mid(colon + 1);
        host.truncate(colon);
        bool ok = false;
        const int port = portText.toInt(&ok);
        // toInt() would also take a sign, as in "+80"; only plain digits count as a port.
        bool digits = !portText.isEmpty();
        for (QChar c : portText)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        r.port = (ok && digits && port > 0 && port <= 65535) ? port : -1;
    }
    r.host = host;
    return r;
}

QByteArray RequestUrl(const SplitUrlResult& parts)
{
    if (parts.host.isEmpty() || parts.port < 0 || !parts.path.startsWith(QLatin1Char('/')))
        return {};
    QByteArray out = parts.secure ? "https://" : "http://";
    out += parts.host.toUtf8();
    out += ':';
    out += QByteArray::number(parts.port);
    static const char hex[] = "0123456789ABCDEF";
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9". A "%" passes unchanged, which keeps typed
    // escapes from being encoded twice.
    for (unsigned char c : parts.path.toUtf8()) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^'
            || c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}
