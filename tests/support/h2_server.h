#pragma once
// An HTTP/2 server for the tests: nghttpd as a child process on a loopback
// port, with the test certificate, serving the files of a folder.

#include <QProcess>
#include <QString>
#include <QStringList>

class H2Server {
public:
    // Serves `folder`; `extra` goes to nghttpd as it is (e.g. --no-content-length).
    explicit H2Server(const QString& folder, const QStringList& extra = {});
    ~H2Server();

    bool started() const { return m_port != 0; }
    QString error() const { return m_error; }
    // "https://localhost:PORT" + path.
    QString url(const QString& path) const;
    // TLS connections the server has accepted so far.
    int connectionCount();

private:
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
    QString m_error;
};
