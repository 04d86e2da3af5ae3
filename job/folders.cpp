/*
 * Creates folders with POSIX stat and mkdir, and words an error number for display. Both creating
 * functions return nullopt on success and otherwise the errno, which the text function accepts.
 */
#include "job/folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

QString text_systemove_chyby(int err, const QString&)
{
    switch (err) {
    case ENOENT:
    case ENAMETOOLONG:
    case EINVAL:
        return QStringLiteral("Invalid filename");
    default:
        return QStringLiteral("Chyba systému č. %1").arg(err);
    }
}

std::optional<int> vytvor_slozku(const QString& slozka)
{
    const QByteArray path = QFile::encodeName(slozka);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt;
    if (::mkdir(path.constData(), 0777) == 0)
        return std::nullopt;
    // A plain file of that name lands here too: mkdir then fails with EEXIST.
    return errno;
}

std::optional<SlozkaNelze> vytvor_cestu(const QString& cesta)
{
    const QString cela = QDir::cleanPath(cesta);
    // Each level from the root down: the first one that fails is the one named.
    qsizetype od = cela.startsWith(QLatin1Char('/')) ? 1 : 0;
    // For "/a/b" the levels are "/a" (od becomes 3), then "/a/b" (od becomes 5, past the size of
    // 4, which ends the loop).
    while (od <= cela.size()) {
        qsizetype konec = cela.indexOf(QLatin1Char('/'), od);
        if (konec < 0)
            konec = cela.size();
        const QString uroven = cela.left(konec);
        od = konec + 1;
        if (uroven.isEmpty())
            continue;
        const QByteArray path = QFile::encodeName(uroven);
        struct stat st {};
        if (::stat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            return SlozkaNelze{EEXIST, uroven};
        }
        // Another process may make the level between the stat and this call, so EEXIST is no
        // failure.
        if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
            return SlozkaNelze{errno, uroven};
    }
    return std::nullopt;
}
