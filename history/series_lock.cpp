#include "history/series_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The series as one name: its folder and address, not its file names.
QString lockName(const SeriesKey& key)
{
    const QByteArray both = key.folder.toUtf8() + '\n' + key.address.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(both, QCryptographicHash::Sha256).toHex().left(32))
        + QStringLiteral(".lock");
}

qint64 pidIn(int fd)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return 0;
    return QByteArray(buffer, int(n)).trimmed().toLongLong();
}

} // namespace

QString SeriesLock::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/zamky");
}

std::variant<std::unique_ptr<SeriesLock>, SeriesLock::Held> SeriesLock::take(const SeriesKey& key,
                                                                             const QString& folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(lockName(key)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unique_ptr<SeriesLock>(new SeriesLock(-1));
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        const qint64 pid = busy ? pidIn(fd) : 0;
        ::close(fd);
        if (busy)
            return Held{pid};
        return std::unique_ptr<SeriesLock>(new SeriesLock(-1));   // no locks on this file system
    }
    // Who holds it, for the one who finds it held: always as long, written
    // over the last holder's, so that a reader never finds the file empty.
    const QByteArray pid = QByteArray::number(qint64(::getpid())).leftJustified(20, ' ') + '\n';
    if (::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
        // Only the other's message depends on it: the lock is held all the same.
    }
    return std::unique_ptr<SeriesLock>(new SeriesLock(fd));
}

SeriesLock::~SeriesLock()
{
    // The file stays: removing it would race with one who has just opened it.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::variant<std::unique_ptr<SeriesLock>, SeriesLock::Held> takeSeriesLock(const VstupyOkna& v)
{
    const auto key = seriesKey(v.adresa1, QString(), v.kam_ulozit, QString());
    if (!key)
        return std::unique_ptr<SeriesLock>();
    return SeriesLock::take(*key);
}
