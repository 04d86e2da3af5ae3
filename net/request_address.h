#pragma once
// Where one transfer goes: the address as libcurl is given it and the server
// it names, read once when the transfer is made.

#include <QByteArray>
#include <QString>

#include <string>

class RequestAddress {
public:
    explicit RequestAddress(const QString& url);

    // Empty when the address is not valid.
    const QByteArray& url() const { return m_url; }
    // Scheme, host and port; empty when the address is not valid.
    const std::string& origin() const { return m_origin; }
    const QString& host() const { return m_host; }
    bool secure() const { return m_secure; }

private:
    QByteArray m_url;
    std::string m_origin;
    QString m_host;
    bool m_secure = false;
};
