#pragma once
// One series without a window: the search for its end when asked, or the
// update of "Stáhnout nové obrázky", then the job, each waited for in an
// event loop of its own. The result is the exit code. Every job is recorded
// in the history of series when the settings say so, as the window's are.

#include "cli/job_output.h"
#include "cli/options.h"
#include "history/history_access.h"

#include "job/nastaveni.h"
#include "net/transfer_settings.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

class FolderCheck;
class JobRunner;
class HledaniPosledniho;
class QEventLoop;
class QObject;
class SeriesUpdate;

class SeriesRunner {
public:
    // `settings`: the settings file's, before the options of each series.
    SeriesRunner(JobOutput::Form form, Nastaveni settings);
    ~SeriesRunner();

    int run(const CliOptions& o);
    // A termination signal: what runs ends as Stop ends it, and every later
    // run() returns 128 + sig at once.
    void stop(int sig);
    int signal() const { return m_signal; }
    // What the last update said in the end, its closing sentence;
    // empty after any other run.
    const QString& updateOutcome() const { return m_updateOutcome; }
    // Put before each error line of the series that runs next (a batch's line).
    void setErrorPrefix(const QString& prefix) { m_errorPrefix = prefix; }

private:
    // The last address, or the exit code when the search did not find it.
    std::variant<QString, int> findLast(const CliOptions& o, const Nastaveni& n, JobOutput& out);
    // The job of what is new, or the exit code when none follows.
    struct UpdateJob {
        VstupyOkna vstupy;
        UpdateRun run;
    };
    std::variant<UpdateJob, int> update(const CliOptions& o, const Nastaveni& n, JobOutput& out);
    // The job that `start` starts, waited for; its exit code.
    int runJob(const CliOptions& o, const Nastaveni& n, JobOutput& out, const std::function<void(JobRunner&)>& start);
    // "Zkontrolovat složku" of --check, and --refetch after it.
    int check(const CliOptions& o, const Nastaveni& n, JobOutput& out);
    // The files checked; false when a signal stopped the check.
    bool checkFiles(FolderCheck& check);

    // The transfers' settings with this run's --cacert, --timeout and -v.
    static TransferSettings transfers(const CliOptions& o);

    JobOutput::Form m_form;
    Nastaveni m_settings;
    int m_signal = 0;
    QEventLoop* m_loop = nullptr;
    JobRunner* m_job = nullptr;
    HledaniPosledniho* m_search = nullptr;
    SeriesUpdate* m_update = nullptr;
    FolderCheck* m_check = nullptr;
    JobOutput* m_out = nullptr;   // of the series that runs
    QString m_updateOutcome;
    QString m_errorPrefix;
    // Where the recorder's notices are delivered: the main thread.
    std::unique_ptr<QObject> m_context;
    // The history as the window has it; a process that ends with its job
    // writes the images as they end.
    HistoryAccess m_history{m_context.get(),
                            [this](const QString& text) {
                                if (m_out)
                                    m_out->error(text);
                                else
                                    std::fprintf(stderr, "%s\n", qPrintable(text));
                            },
                            HistoryRecorder::kAsImagesEnd};
};
