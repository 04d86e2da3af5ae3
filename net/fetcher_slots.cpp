/*
 * Runs a job's requests on numbered fetchers, creating those beyond slot 0 when they are first
 * needed. Starting a job builds one shared series; a request then fills in its slot's fetcher,
 * series included, and fetches now or ahead. What a fetcher reports goes to the job's events under
 * its slot number, which stays the same when cancelling replaces the fetcher.
 */
#include "net/fetcher_slots.h"

#include "net/http_get.h"
#include "net/temp_file.h"
#include "net/transfer_series.h"
#include "words/failure_text.h"

#include <algorithm>
#include <stdexcept>

namespace {

void silence(THTTPGet* g)
{
    g->OnProgress = nullptr;
    g->OnDoneFile = nullptr;
    g->OnError = nullptr;
    g->OnRetryWait = nullptr;
}

} // namespace

FetcherSlots::FetcherSlots(QObject* owner, THTTPGet*& first, FetcherEvents events)
    : m_owner(owner), m_first(first), m_events(std::move(events))
{
    bind(0, m_first);
}

FetcherSlots::~FetcherSlots() = default;

// Fills the gaps on the way: asking for slot 3 while there is only slot 0 creates 1, 2 and 3. The
// result is a reference so that zrus can replace the pointer in place; for slot 0 that is the
// front end's own pointer. A later call that adds slots may invalidate a reference into m_more.
THTTPGet*& FetcherSlots::get(int slot)
{
    if (slot == 0)
        return m_first;
    while (int(m_more.size()) < slot)
        m_more.push_back(create(int(m_more.size()) + 1, *m_first));
    return m_more[size_t(slot - 1)];
}

// Only looks: a slot without a fetcher gives empty facts and none is created.
ReplyFacts FetcherSlots::lastReply(int slot) const
{
    const THTTPGet* g = slot == 0 ? m_first : slot <= int(m_more.size()) ? m_more[size_t(slot - 1)] : nullptr;
    if (!g)
        return {};
    return {g->Missing(), g->PlaceholderCopy(), g->ETag(), g->LastModified()};
}

THTTPGet* FetcherSlots::create(int slot, const THTTPGet& settingsFrom)
{
    auto* g = new THTTPGet(m_owner);
    // Copies just the TransferSettings part; WaitThread is carried over separately, and the
    // callbacks are bound anew for the slot.
    static_cast<TransferSettings&>(*g) = settingsFrom;
    g->WaitThread = settingsFrom.WaitThread;
    bind(slot, g);
    return g;
}

void FetcherSlots::bind(int slot, THTTPGet* g)
{
    g->OnProgress = [this, slot](QObject*, qint64 total, qint64 readed) {
        // Not guarded: a report that cannot be shown fails the transfer.
        if (!m_events.progress(slot, total, readed))
            throw std::runtime_error("Division by zero");
    };
    g->OnDoneFile = [this, slot](QObject*, const QString& file, qint64 size) { m_events.done(slot, file, size); };
    g->OnError = [this, slot, g](QObject*) { m_events.error(slot, failure_text(g->LastError())); };
    g->OnRetryWait = [this, slot](QObject*, int attempt, int of, qint64) { m_events.retry(slot, attempt, of); };
}

THTTPGet* FetcherSlots::pro(int slot, const Pozadavek& p)
{
    THTTPGet* g = get(slot);
    g->URL = p.url;
    g->FileName = p.soubor;
    g->Referer = p.referer;
    g->ExtensionFromType = p.pripona_z_typu;
    g->Series = m_series;
    g->Place = p.misto;
    g->Number = p.cislo;
    return g;
}

void FetcherSlots::spust(int slot, const Pozadavek& p)
{
    pro(slot, p)->FetchToFile();
}

void FetcherSlots::predem(int slot, const Pozadavek& p)
{
    pro(slot, p)->FetchNext();
}

void FetcherSlots::zrus(int slot)
{
    THTTPGet*& g = get(slot);
    // A fresh fetcher takes the slot at once; the old one ends its transfer,
    // removes its temporary file and reports nothing more.
    THTTPGet* old = g;
    // Silenced before Cancel, so that nothing the cancelling sets off reaches the job's events.
    silence(old);
    old->Cancel();
    // The old fetcher is deleted only after this, since its settings are copied from it.
    g = create(slot, *old);
    delete old;
}

void FetcherSlots::zrus_vse()
{
    // The fetchers keep their slots but stay silent, as nothing binds them again.
    for (THTTPGet* g : m_more) {
        silence(g);
        g->Cancel();
    }
    silence(m_first);
    m_first->Cancel();
}

std::optional<QString> FetcherSlots::zacni(const Nastaveni& n)
{
    auto series = TransferSeries::create(*m_first, n);
    if (auto* chyba = std::get_if<QString>(&series))
        return *chyba;
    // Reached only on success; a refusal leaves the earlier series in place.
    m_series = std::get<std::shared_ptr<TransferSeries>>(std::move(series));
    return std::nullopt;
}

void FetcherSlots::uklid(const QString& slozka)
{
    remove_stale_temp_files(slozka);
}
