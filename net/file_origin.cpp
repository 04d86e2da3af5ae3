#include "net/file_origin.h"

#include <sys/stat.h>
#include <sys/xattr.h>

QByteArray origin_url(const QString& url)
{
    QByteArray u = url.toUtf8();
    const qsizetype scheme = u.indexOf("://");
    if (scheme < 0)
        return u;
    const qsizetype host = scheme + 3;
    qsizetype end = host;
    while (end < u.size() && u[end] != '/' && u[end] != '?' && u[end] != '#')
        ++end;
    // A password may hold '@' of its own: the host follows the last one.
    const qsizetype at = u.lastIndexOf('@', end - 1);
    if (at >= host)
        u.remove(host, at + 1 - host);
    return u;
}

void note_origin(int fd, const QString& url, const QString& referer)
{
    // Failures are not the transfer's: a file system without user
    // attributes (ENOTSUP), or a value too large for it, leaves the file as it is.
    const QByteArray origin = origin_url(url);
    (void)::fsetxattr(fd, "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0);
    if (!referer.isEmpty()) {
        const QByteArray from = origin_url(referer);
        (void)::fsetxattr(fd, "user.xdg.referrer.url", from.constData(), size_t(from.size()), 0);
    }
}

void set_modified_time(int fd, std::time_t when)
{
    if (when < 0)
        return;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    (void)::futimens(fd, times);
}
