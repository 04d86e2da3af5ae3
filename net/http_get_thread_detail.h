#pragma once
// What the files of one transfer (net/http_get_thread*.cpp) share: their
// limits, and the way to the main thread.

#include "net/transfer_settings.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <utility>

namespace transfer_detail {

// Progress reports are coalesced: a hand-off per network read would cost more
// than the read, and the eye cannot tell 20 ms apart.
inline constexpr auto kReportInterval = std::chrono::milliseconds(20);
inline constexpr long kReadBuffer = 256 * 1024;
inline constexpr long kSmallestReadBuffer = 1024;   // CURLOPT_BUFFERSIZE's minimum
// An error page is read to its end so that the connection stays usable; one
// larger than this is not worth it.
inline constexpr qint64 kErrorPageLimit = 64 * 1024;
// The parsed CA store is kept this long after its last use: parsing the
// system bundle costs milliseconds per connection.
inline constexpr long kCaCacheSeconds = 24 * 3600;
// A reply compressed though nobody asked may still be decoded, but never past
// this many times its size on the wire (plus a little): a few hundred
// kilobytes of zeros must not fill the disk.
inline constexpr qint64 kInflateRatio = 100;
inline constexpr qint64 kInflateSlack = 1024 * 1024;

// The request's header lines under the settings (http_get_options.cpp).
QByteArrayList header_lines(const TransferSettings& s);
// A read buffer that keeps a limited rate's pace.
long limited_read_buffer(const TransferSettings& s);

template <typename F>
void onMainThread(F&& f)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace transfer_detail
