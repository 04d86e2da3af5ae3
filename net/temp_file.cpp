#include "net/temp_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_unnamed {true};

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string temp_name(const std::string& dir)
{
    static thread_local std::mt19937_64 rng {std::random_device {}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = dir + ".pixlovec-";
    for (int i = 0; i < 8; ++i)
        name += alphabet[rng() % 36];
    return name + ".part";
}

// An unnamed file gets its name through its /proc entry (linkat with
// AT_EMPTY_PATH would need a privilege).
bool proc_fd_usable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

std::string proc_fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void use_unnamed_temp_files(bool on)
{
    g_unnamed.store(on);
}

int open_temp_file(const std::string& dir, std::string& path)
{
    path.clear();
    if (g_unnamed.load() && proc_fd_usable()) {
        const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // Only a file system without unnamed files gets a named one; any
        // other failure would be the same for it.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
    return create_temp_file(dir, path);
}

int publish_temp_file(int fd, const std::string& path, const std::string& target)
{
    if (!path.empty())
        return std::rename(path.c_str(), target.c_str()) == 0 ? 0 : errno;
    const std::string self = proc_fd_path(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    // An older file of that name is replaced at once: the body gets a
    // temporary name beside it first, locked as a named one always is, so
    // that no other program takes it for one left behind.
    const std::string dir = folder_of(target);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string named = temp_name(dir);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (std::rename(named.c_str(), target.c_str()) == 0)
            return 0;
        const int err = errno;
        ::unlink(named.c_str());
        return err;
    }
    return EEXIST;
}

int create_temp_file(const std::string& dir, std::string& path)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string candidate = temp_name(dir);
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
