#pragma once
// Creating the destination folder.

#include <QString>

#include <optional>

// Creates the folder (one level) when it does not exist. Returns the system's
// error number when it cannot be created; its words are the front end's.
std::optional<int> vytvor_slozku(const QString& slozka);

// What a front end without words of its own says: "Invalid filename" for a
// name that cannot be a folder (its parent missing), as the window has always
// said, otherwise the error's number.
QString text_systemove_chyby(int err, const QString& folder);
