#pragma once
// "Najít poslední obrázek" for the window and the command line alike: what
// was typed is judged, the probes are set up as a job's transfers would be,
// and the search runs; how it ended comes back as values.

#include "job/search_outcome.h"
#include "job/nastaveni.h"
#include "net/transfer_settings.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>

class HledaniPosledniho;
class QObject;


struct EndSearchEvents {
    std::function<void(const QString& number)> asking;   // as the series spells it
    std::function<void(const EndSearchOutcome&)> ended;
};

// Why no search started: the fields (`input`), or the transfers' settings.
struct EndSearchRefusal {
    bool input = true;
    QString text;
};

// Starts the search from `first`; `second` only helps where it is an
// address of the same series. The search may end before this returns.
std::variant<std::unique_ptr<HledaniPosledniho>, EndSearchRefusal>
startEndSearch(QObject* owner, const TransferSettings& base, const Nastaveni& n, const QString& first,
               const QString& second, EndSearchEvents events);
