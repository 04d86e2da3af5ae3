#pragma once
// A whole download job: the job, its fetchers and its timers bound together,
// for the window and the command line alike. The front end gives what it
// shows (a JobView and the job's observers) and where a message of the
// default error box goes.

#include "job/download_job.h"
#include "net/transfer_settings.h"

#include <QObject>

#include <functional>
#include <memory>

class FetcherSlots;
class QtJobTimers;
class THTTPGet;

class JobRunner : public QObject {
public:
    using ErrorBox = std::function<void(const QString&)>;
    // A front end without a window: the fetchers start from `base` (what
    // every transfer is sent with before the job's settings: time-outs,
    // certificates, retry timing) and the timers are Qt Core's.
    JobRunner(JobView& view, ErrorBox error, const TransferSettings& base = {}, QObject* parent = nullptr);
    // The window: `first` is its own fetcher, which a cancel replaces, and
    // `timers` its own Timer1 and pauses, which call tick() and pauseEnded().
    JobRunner(JobView& view, ErrorBox error, THTTPGet*& first, JobTimers& timers, QObject* parent);
    ~JobRunner() override;

    DownloadJob& job() { return *m_job; }
    // Start, or Stop while a job runs.
    void start(const VstupyOkna& vstupy, const Nastaveni& nastaveni);
    // A job of only the given numbers ("Stáhnout nové obrázky").
    void startUpdate(const VstupyOkna& vstupy, const Nastaveni& nastaveni, const UpdateRun& run);
    bool running() const { return m_job->state().stahovani_bezi; }
    // The timers' events.
    void tick();
    void pauseEnded(int slot);
    // Every transfer ends silently (the front end is closing).
    void cancelAll();

private:
    void bind(JobView& view, JobTimers& timers);
    // As a handler of the window would be: an error it raises is shown once.
    void guarded(const std::function<std::optional<QString>()>& step);

    ErrorBox m_error;
    THTTPGet* m_own = nullptr;   // slot 0's fetcher, when the front end has none
    THTTPGet*& m_first;
    std::unique_ptr<FetcherSlots> m_fetcher;
    std::unique_ptr<DownloadJob> m_job;
};
