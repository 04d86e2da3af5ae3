#pragma once
// A cookies.txt in the Netscape format, as browser extensions export it and
// curl and wget read it. libcurl's own loader reads it for the transfers; it
// skips a line it cannot parse without a word, so the file is checked here
// first, line by line.

#include <QString>

#include <optional>

// Why the file cannot be used, in Czech, naming the file and the line; never a
// cookie's value.
std::optional<QString> check_cookies_file(const QString& path);
