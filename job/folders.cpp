#include "job/folders.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

namespace {

std::atomic<FolderErrorWords> g_words{&text_systemove_chyby};

} // namespace

void set_folder_error_words(FolderErrorWords words)
{
    g_words = words ? words : &text_systemove_chyby;
}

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

std::optional<QString> vytvor_slozku(const QString& slozka)
{
    const QByteArray path = QFile::encodeName(slozka);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt;
    if (::mkdir(path.constData(), 0777) == 0)
        return std::nullopt;
    const int err = errno;
    return g_words.load()(err, slozka);
}
