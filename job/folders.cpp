#include "job/folders.h"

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
    return errno;
}
