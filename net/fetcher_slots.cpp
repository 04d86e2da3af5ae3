#include "net/fetcher_slots.h"

#include "job/hlavicky.h"
#include "net/cookie_session.h"
#include "net/cookies_file.h"
#include "net/http_get.h"
#include "net/temp_file.h"
#include "net/transfer_engine.h"

#include <algorithm>
#include <stdexcept>

void copy_fetcher_settings(const THTTPGet& from, THTTPGet& to)
{
    to.AcceptTypes = from.AcceptTypes;
    to.Agent = from.Agent;
    to.BinaryData = from.BinaryData;
    to.UseCache = from.UseCache;
    to.UserName = from.UserName;
    to.Password = from.Password;
    to.PostQuery = from.PostQuery;
    to.WaitThread = from.WaitThread;
    to.ConnectTimeoutMs = from.ConnectTimeoutMs;
    to.StallTimeoutMs = from.StallTimeoutMs;
    to.CAFile = from.CAFile;
    to.RetryBaseMs = from.RetryBaseMs;
    to.RetryMaxMs = from.RetryMaxMs;
    to.RetryAfterMaxMs = from.RetryAfterMaxMs;
    to.Headers = from.Headers;
    to.MaxRecvSpeed = from.MaxRecvSpeed;
    to.Cookies = from.Cookies;
}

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

THTTPGet*& FetcherSlots::get(int slot)
{
    if (slot == 0)
        return m_first;
    while (int(m_more.size()) < slot)
        m_more.push_back(create(int(m_more.size()) + 1, m_first));
    return m_more[size_t(slot - 1)];
}

THTTPGet* FetcherSlots::create(int slot, const THTTPGet* settingsFrom)
{
    auto* g = new THTTPGet(m_owner);
    copy_fetcher_settings(*settingsFrom, *g);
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
    g->OnError = [this, slot, g](QObject*) { m_events.error(slot, g->LastError()); };
    g->OnRetryWait = [this, slot](QObject*, int attempt, int of, qint64) { m_events.retry(slot, attempt, of); };
}

THTTPGet* FetcherSlots::pro(int slot, const Pozadavek& p)
{
    THTTPGet* g = get(slot);
    g->URL = p.url;
    g->FileName = p.soubor;
    g->Referer = p.referer;
    g->ExtensionFromType = p.pripona_z_typu;
    g->Retries = p.opakovani;
    return g;
}

void FetcherSlots::spust(int slot, const Pozadavek& p)
{
    if (slot > 0)
        copy_fetcher_settings(*m_first, *get(slot));   // what the window set on HTTPGet1 holds for all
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
    silence(old);
    old->Cancel();
    g = create(slot, old);
    delete old;
}

void FetcherSlots::zrus_vse()
{
    for (THTTPGet* g : m_more) {
        silence(g);
        g->Cancel();
    }
    silence(m_first);
    m_first->Cancel();
}

std::optional<QString> FetcherSlots::zacni(const Nastaveni& n)
{
    // A hand-edited settings file may hold what the dialog refuses.
    const RozlozeneHlavicky hlavicky = rozloz_hlavicky(n.headers);
    if (hlavicky.chyba)
        return hlavicky.chyba;
    if (auto chyba = chyba_agenta(n.user_agent))
        return chyba;
    // The file is read anew for each job: the user may have exported it again.
    std::shared_ptr<CookieSession> cookies;
    if (!n.cookies_file.isEmpty()) {
        if (auto chyba = check_cookies_file(n.cookies_file))
            return chyba;
        cookies = std::make_shared<CookieSession>(n.cookies_file);
    }
    m_first->Agent = n.user_agent;
    m_first->Headers = hlavicky_pro_curl(hlavicky.hlavicky);
    m_first->Cookies = std::move(cookies);
    // Each slot gets its share of the job's rate.
    const qint64 sloty = std::clamp(n.parallel, 1, 8);
    m_first->MaxRecvSpeed = n.max_speed > 0 ? std::max<qint64>(1, qint64(n.max_speed) * 1024 / sloty) : 0;
    TransferEngine::instance().setMaxHostConnections(n.max_per_server);
    return std::nullopt;
}

void FetcherSlots::uklid(const QString& slozka)
{
    remove_stale_temp_files(slozka);
}
