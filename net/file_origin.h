#pragma once
// Where a saved file came from, noted on the file itself as browsers and
// wget note it: the address in the extended attribute user.xdg.origin.url,
// the Referer in user.xdg.referrer.url, and the server's modification time.
// Best effort: a file system without user attributes is passed over silently.

#include <QByteArray>
#include <QString>

#include <ctime>

// The address without any user:password, which must not stay on a disk.
QByteArray origin_url(const QString& url);

// On the open file `fd`, before it takes its name. An empty `referer` notes none.
void note_origin(int fd, const QString& url, const QString& referer);

// Sets the file's modification (and access) time to `when`; nothing when it is negative.
void set_modified_time(int fd, std::time_t when);
