#include "net/temp_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int create_temp_file(const std::string& dir, std::string& path)
{
    static thread_local std::mt19937_64 rng {std::random_device {}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string candidate = dir + ".pixlovec-";
        for (int i = 0; i < 8; ++i)
            candidate += alphabet[rng() % 36];
        candidate += ".part";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST)
                return -1;
            continue;
        }
        // Between the open and the lock another process's cleanup may take
        // the file for stale: then it is locked by that process or already
        // gone from the folder, and a new name is tried.
        struct stat opened {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
            && ::lstat(candidate.c_str(), &named) == 0 && same_file(opened, named)) {
            path = std::move(candidate);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool is_temp_file_name(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.pixlovec-[a-z0-9]{8}\\.part$"));
    return pattern.match(name).hasMatch();
}

int remove_stale_temp_files(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral(".pixlovec-*.part")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        if (!is_temp_file_name(name))
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        // A writer holds the lock from creation until its file is renamed or
        // removed; the name is checked again so that only the file locked
        // here is removed.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && same_file(opened, named)
            && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}
