#pragma once
// Creating the destination folder, with the messages the user sees.

#include <QString>

#include <optional>

// Creates the folder (one level) when it does not exist. Returns the message
// for the error box when it cannot be created.
std::optional<QString> vytvor_slozku(const QString& slozka);

// The message for a system error number, in the program's wording.
QString text_systemove_chyby(int err);
