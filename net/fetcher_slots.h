#pragma once
// A job's fetchers: slot 0 is the front end's own (the window's HTTPGet1),
// and a job that fetches several images at once gets as many more as it
// needs. Every one runs the job's transfers with the job's TransferSeries.

#include "job/download_job.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;
class THTTPGet;
class TransferSeries;

struct FetcherEvents {
    std::function<bool(int slot, qint64 total, qint64 readed)> progress;
    std::function<void(int slot, const QString& file, qint64 size, const ReplyFacts& reply)> done;
    std::function<void(int slot, const FailureReason& why, const ReplyFacts& reply)> error;
    std::function<void(int slot, int attempt, int of)> retry;
};

class FetcherSlots : public JobFetcher {
public:
    // `first` is slot 0's fetcher, whose own settings (time-outs,
    // certificates, retry timing) every job starts from; it is replaced when
    // its transfer is cancelled.
    FetcherSlots(QObject* owner, THTTPGet*& first, FetcherEvents events);
    ~FetcherSlots() override;

    void spust(int slot, const Pozadavek& p) override;
    void predem(int slot, const Pozadavek& p) override;
    void zrus(int slot) override;
    void uklid(const QString& slozka) override;
    // The job's transfers get their settings, built once.
    std::optional<QString> zacni(const Nastaveni& n) override;
    // Every transfer ends silently (the front end is closing).
    void zrus_vse();

private:
    THTTPGet*& get(int slot);
    // The slot's fetcher, set up for the request.
    THTTPGet* pro(int slot, const Pozadavek& p);
    THTTPGet* create(int slot, const THTTPGet& settingsFrom);
    void bind(int slot, THTTPGet* g);

    QObject* m_owner;
    THTTPGet*& m_first;
    std::vector<THTTPGet*> m_more;   // slots 1 and on
    FetcherEvents m_events;
    std::shared_ptr<TransferSeries> m_series;   // of the running job
};
