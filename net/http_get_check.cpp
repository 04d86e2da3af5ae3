// The check of a received picture, before it takes its target's name: the
// head and the tail of the temporary file, read by its descriptor.

#include "net/http_get_thread.h"

#include "job/picture_check.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Reads up to `len` bytes at `offset`; what could not be read stays out.
QByteArray readAt(int fd, qint64 offset, qint64 len)
{
    QByteArray bytes(qsizetype(len), Qt::Uninitialized);
    qint64 got = 0;
    while (got < len) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(len - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

bool typeSaysImage(const QString& contentType)
{
    // Read for every image: no copy of the header's value.
    QStringView type(contentType);
    if (const qsizetype semicolon = type.indexOf(QLatin1Char(';')); semicolon >= 0)
        type = type.left(semicolon);
    type = type.trimmed();
    return type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)
        && !type.startsWith(QLatin1String("image/svg"), Qt::CaseInsensitive);
}

} // namespace

bool THTTPGetThread::CheckPicture(bool& transient)
{
    transient = false;
    const qint64 written = m_body.written();
    const int fd = m_handOver.fd();
    PictureEnds ends;
    ends.size = written;
    if (fd >= 0 && written > 0) {
        const qint64 tail = std::min(written, kPictureTailBytes);
        if (written <= kPictureHeadBytes) {
            // A small picture is read once, whole: its head holds its tail.
            ends.head = readAt(fd, 0, written);
            ends.tail = ends.head.right(tail);
        } else {
            ends.head = readAt(fd, 0, kPictureHeadBytes);
            ends.tail = readAt(fd, written - tail, tail);
        }
    }
    switch (check_picture(ends, typeSaysImage(m_outcome.contentType()))) {
    case PictureVerdict::Whole:
    case PictureVerdict::Unknown:
        return true;
    case PictureVerdict::Text:
        Fail(FailureReason::of(Failure::TextForPicture));
        return false;
    case PictureVerdict::Empty:
        Fail(FailureReason::of(Failure::EmptyBody));
        return false;
    case PictureVerdict::Damaged:
        // A cut-off copy in a cache may come whole the next time.
        Fail(FailureReason::of(Failure::DamagedPicture));
        transient = true;
        return false;
    }
    return true;
}
