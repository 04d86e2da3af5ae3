#pragma once
// One series without a window: the search for its end when asked, then the
// job, each waited for in an event loop of its own. The result is the exit code.

#include "cli/job_output.h"
#include "cli/options.h"

#include "job/nastaveni.h"

class JobRunner;
class HledaniPosledniho;
class QEventLoop;

class SeriesRunner {
public:
    // `settings`: the settings file's, before the options of each series.
    SeriesRunner(JobOutput::Form form, Nastaveni settings);

    int run(const CliOptions& o);
    // A termination signal: what runs ends as Stop ends it, and every later
    // run() returns 128 + sig at once.
    void stop(int sig);
    int signal() const { return m_signal; }

private:
    // The last address, or the exit code when the search did not find it.
    std::variant<QString, int> findLast(const CliOptions& o, const Nastaveni& n, JobOutput& out);

    JobOutput::Form m_form;
    Nastaveni m_settings;
    int m_signal = 0;
    QEventLoop* m_loop = nullptr;
    JobRunner* m_job = nullptr;
    HledaniPosledniho* m_search = nullptr;
};
