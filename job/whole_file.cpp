/*
 * Reads a file into a caller's buffer, sized from fstat and then read on to the real end, handing
 * errno back as a value.
 */
#include "job/whole_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read call, past interruptions: the bytes read, or -1 with errno.
ssize_t read_some(int fd, char* at, size_t n)
{
    // A signal may interrupt read before any byte came; that is no failure, so the call is
    // repeated.
    for (;;) {
        const ssize_t got = ::read(fd, at, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int read_all(int fd, QByteArray& into)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    // Opening a folder read-only succeeds, so it has to be caught here.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // The size it has now, in place; whatever it grew by since, appended.
    into.resize(qsizetype(st.st_size));
    qsizetype have = 0;
    while (have < into.size()) {
        const ssize_t n = read_some(fd, into.data() + have, size_t(into.size() - have));
        if (n < 0)
            return errno;
        if (n == 0) {
            // The file shrank after fstat: the unfilled tail is cut off.
            into.resize(have);
            return 0;
        }
        have += n;
    }
    // A file reporting size 0 though it has content, as in /proc, is read wholly here.
    char more[16384];
    for (;;) {
        const ssize_t n = read_some(fd, more, sizeof more);
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        into.append(more, qsizetype(n));
    }
}

} // namespace

int read_whole_file(const QString& path, QByteArray& into)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On an error, the buffer may hold a partial body.
    const int err = read_all(fd, into);
    ::close(fd);
    return err;
}
