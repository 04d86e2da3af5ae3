#pragma once
// Creating the destination folder.

#include <QString>

#include <optional>

// Creates the folder (one level) when it does not exist. Returns the system's
// error number when it cannot be created; its words are the front end's.
std::optional<int> vytvor_slozku(const QString& slozka);

// A level of a path that could not be made, and the system's error number.
struct SlozkaNelze {
    int err = 0;
    QString slozka;
};

// Makes every missing level of the path, as mkdir -p does. A level that is
// there as a file fails with EEXIST, naming that level.
std::optional<SlozkaNelze> vytvor_cestu(const QString& cesta);

// What a front end without words of its own says: "Invalid filename" for a
// name that cannot be a folder (its parent missing), as the window has always
// said, otherwise the error's number.
QString text_systemove_chyby(int err, const QString& folder);
