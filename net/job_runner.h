#pragma once
// A whole download job for a front end without a window: the job, its
// fetchers and its timers bound together. The front end gives what it shows
// (a JobView) and where a message of the default error box goes; the window
// binds the same parts itself, to HTTPGet1 and Timer1.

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
    // `base`: what every transfer is sent with before the job's settings
    // (time-outs, certificates, retry timing).
    JobRunner(JobView& view, std::function<void(const QString&)> error, const TransferSettings& base = {},
              QObject* parent = nullptr);
    ~JobRunner() override;

    DownloadJob& job() { return *m_job; }
    // Start, or Stop while a job runs.
    void start(const VstupyOkna& vstupy, const Nastaveni& nastaveni);
    // A job of only the given numbers ("Stáhnout nové obrázky").
    void startUpdate(const VstupyOkna& vstupy, const Nastaveni& nastaveni, const UpdateRun& run);
    bool running() const { return m_job->state().stahovani_bezi; }

private:
    void show(const std::optional<QString>& error);

    std::function<void(const QString&)> m_error;
    THTTPGet* m_first;
    std::unique_ptr<FetcherSlots> m_fetcher;
    QtJobTimers* m_timers;
    std::unique_ptr<DownloadJob> m_job;
};
