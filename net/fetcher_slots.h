#pragma once
// The window's fetchers: HTTPGet1 and, for a job that fetches several images
// at once, as many more as it needs, each with HTTPGet1's settings.

#include "job/download_job.h"

#include <functional>
#include <vector>

class QObject;
class THTTPGet;

// What the window set on HTTPGet1 (agent, timeouts, certificates, retry
// timing) for another fetcher; not its address, target or events.
void copy_fetcher_settings(const THTTPGet& from, THTTPGet& to);

struct FetcherEvents {
    std::function<bool(int slot, qint64 total, qint64 readed)> progress;
    std::function<void(int slot, const QString& file, qint64 size)> done;
    std::function<void(int slot, const QString& reason)> error;
    std::function<void(int slot, int attempt, int of)> retry;
};

class FetcherSlots : public JobFetcher {
public:
    // `first` is the window's HTTPGet1; it is replaced when its transfer is cancelled.
    FetcherSlots(QObject* owner, THTTPGet*& first, FetcherEvents events);

    void spust(int slot, const Pozadavek& p) override;
    void predem(int slot, const Pozadavek& p) override;
    void zrus(int slot) override;
    void uklid(const QString& slozka) override;
    // The "Server" settings go to HTTPGet1, and with it to every slot.
    std::optional<QString> zacni(const Nastaveni& n) override;
    // Every transfer ends silently (the window is closing).
    void zrus_vse();

private:
    THTTPGet*& get(int slot);
    // The slot's fetcher, set up for the request.
    THTTPGet* pro(int slot, const Pozadavek& p);
    THTTPGet* create(int slot, const THTTPGet* settingsFrom);
    void bind(int slot, THTTPGet* g);

    QObject* m_owner;
    THTTPGet*& m_first;
    std::vector<THTTPGet*> m_more;   // slots 1 and on
    FetcherEvents m_events;
};
