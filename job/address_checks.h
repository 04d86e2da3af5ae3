#pragma once
// Start's checks of the two addresses, read the classic way: the number just
// before a three- or four-letter extension.

#include <QString>

#include <optional>

// The first fault of the addresses (already trimmed and not empty), or none.
// The first address is judged first, alone: what is wrong with it is what
// the user must mend, whatever the second holds, so its messages come before
// anything that compares the two. `firstNumbered` and `lastNumbered` say
// whether each address's number was read.
std::optional<QString> addressFault(const QString& first, const QString& second, bool firstNumbered,
                                    bool lastNumbered);
