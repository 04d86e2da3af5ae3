/*
 * Turns two typed texts into a running search, or into a refusal that tells bad input from bad
 * transfer settings. The texts are judged first, then the settings; only when both hold is the
 * search built, wired to the caller's events and started. Its three endings reach the caller
 * through one callback.
 */
#include "net/end_search.h"

#include "job/hledani_zadani.h"
#include "net/hledani_posledniho.h"
#include "net/transfer_series.h"

std::variant<std::unique_ptr<HledaniPosledniho>, EndSearchRefusal>
startEndSearch(QObject* owner, const TransferSettings& base, const Nastaveni& n, const QString& first,
               const QString& second, EndSearchEvents events)
{
    const auto zadani = searchInput(first, second);
    if (const auto* chyba = std::get_if<QString>(&zadani))
        return EndSearchRefusal{true, *chyba};
    // Asked as a job would ask: the same agent, headers and cookies.
    auto series = TransferSeries::create(base, n);
    if (const auto* chyba = std::get_if<QString>(&series))
        return EndSearchRefusal{false, *chyba};
    // Shared because three separate callbacks below call this one function.
    auto ended = std::make_shared<std::function<void(const EndSearchOutcome&)>>(std::move(events.ended));
    auto search = std::make_unique<HledaniPosledniho>(
        owner, std::get<std::shared_ptr<TransferSeries>>(std::move(series)), n, std::get<SerieKdekoli>(zadani),
        UdalostiHledani{});
    // The found callback needs the search itself to turn a number into an address, so the events
    // are set only after it is built.
    HledaniPosledniho* s = search.get();
    search->nastav_udalosti(UdalostiHledani{
        std::move(events.asking),
        [s, ended](qint64 posledni, const QString& cislo, int dotazu) {
            (*ended)({EndSearchOutcome::End::Found, s->adresa(posledni), cislo, dotazu, {}});
        },
        [ended] { (*ended)({EndSearchOutcome::End::FirstMissing, {}, {}, 0, {}}); },
        [ended](const FailureReason& why) { (*ended)({EndSearchOutcome::End::Failed, {}, {}, 0, why}); },
    });
    // Comes last: the search may end within this call, and its events must be in place.
    search->zacni();
    return search;
}
