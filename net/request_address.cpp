/*
 * Takes URL, host and origin from one split; the host is lower-cased in the origin alone, so
 * differently typed cases share one origin.
 */
#include "net/request_address.h"

#include "net/split_url.h"

RequestAddress::RequestAddress(const QString& url)
{
    const SplitUrlResult parts = SplitUrl(url);
    m_url = RequestUrl(parts);
    m_secure = parts.secure;
    m_host = parts.host;
    if (!m_url.isEmpty())
        m_origin = QStringLiteral("%1://%2:%3")
                       .arg(parts.secure ? "https" : "http", parts.host.toLower())
                       .arg(parts.port)
                       .toStdString();
}
