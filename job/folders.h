#pragma once
// Creating the destination folder, with the messages the user sees.

#include <QString>

#include <optional>

// Creates the folder (one level) when it does not exist. Returns the message
// for the error box when it cannot be created.
std::optional<QString> vytvor_slozku(const QString& slozka);

// The words for a folder that cannot be made: the system's error number and
// the folder. They are the front end's, which knows the program's words; the
// job links none of its own.
using FolderErrorWords = QString (*)(int err, const QString& folder);
void set_folder_error_words(FolderErrorWords words);

// Until a front end gives its words: "Invalid filename" for a name that cannot
// be a folder (its parent missing), as the window has always said, otherwise
// the error's number.
QString text_systemove_chyby(int err, const QString& folder);
