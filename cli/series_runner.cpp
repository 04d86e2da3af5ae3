/*
 * Takes one series from its options to an exit code, waiting for each phase in an event loop local
 * to run(). run() either checks a folder, or settles the addresses by an update or an end search
 * where asked and hands the start of the job to runJob(). While a phase waits, a member points to
 * its running object, which is how stop() finds what to end. m_signal is shared by the phases and
 * outranks the results of search and job: once set it stays, and the exit code comes from it.
 */
#include "cli/series_runner.h"

#include "cli/exit_codes.h"
#include "cli/stop_signals.h"

#include "history/history_recorder.h"
#include "history/series_history.h"
#include "history/series_lock.h"
#include "job/hledani_zadani.h"
#include "net/end_search.h"
#include "net/hledani_posledniho.h"
#include "words/search_words.h"
#include "words/update_summary.h"
#include "net/job_runner.h"
#include "net/transfer_series.h"
#include "update/series_update.h"
#include "check/folder_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <csignal>
#include <cstdio>

SeriesRunner::SeriesRunner(JobOutput::Form form, Nastaveni settings)
    : m_form(form), m_settings(std::move(settings)), m_context(std::make_unique<QObject>())
{
}

SeriesRunner::~SeriesRunner() = default;

void SeriesRunner::stop(int sig)
{
    // Only the first signal is kept, so a second Ctrl+C cannot change the exit code.
    if (m_signal == 0)
        m_signal = sig;
    if (m_job && m_job->running())
        m_job->start({}, {});   // Stop: transfers cancelled, their temporary files removed
    if (m_search && m_search->bezi())
        m_search->zastav();
    if (m_update && m_update->running())
        m_update->stop();
    if (m_check && m_check->running())
        m_check->stop();
    if (m_loop)
        m_loop->quit();
}

int SeriesRunner::run(const CliOptions& o)
{
    if (m_signal)
        return exit_code::signalled(m_signal);
    m_updateOutcome.clear();
    QEventLoop loop;
    m_loop = &loop;
    const Nastaveni n = with_overrides(m_settings, o);
    JobOutput out(m_form.quietened(o.quiet), [&loop] { loop.quit(); }, [] { stop_signals::deliver(SIGPIPE); });
    out.setErrorPrefix(m_errorPrefix);
    m_out = &out;
    // Declared after the loop and the output, so each return below runs it while both still exist,
    // and the pointers are cleared before what they point to is gone.
    struct Done {
        SeriesRunner* r;
        ~Done()
        {
            // Written before the next series reads the history, and its notice told now.
            r->m_history.flush();
            // m_out is still set here, so a notice delivered now is printed with this series'
            // error prefix; once m_out is cleared it would go bare to stderr.
            QCoreApplication::sendPostedEvents(r->m_context.get());
            r->m_loop = nullptr;
            r->m_out = nullptr;
            r->m_job = nullptr;
        }
    } done{this};

    if (o.check)
        return check(o, n, out);
    if (o.first.isEmpty()) {
        out.error(QStringLiteral("pixlovec: chybí adresa prvního obrázku (návod vypíše pixlovec --help)"));
        return exit_code::kBadInput;
    }
    // One run of a series at a time, across processes: held until this one ends.
    std::unique_ptr<SeriesLock> lock;
    // Printing the last address saves no images, so it takes no lock. An update holds the lock
    // from its search on, and the job that follows runs under the same one.
    if (!o.print_last) {
        auto taken = takeSeriesLock(job_inputs(o, QDir::currentPath()));
        if (const auto* held = std::get_if<SeriesLock::Held>(&taken)) {
            out.error(seriesBusyText(held->pid));
            return exit_code::kSeriesBusy;
        }
        lock = std::get<std::unique_ptr<SeriesLock>>(std::move(taken));
    }
    CliOptions series = o;
    std::optional<UpdateJob> fresh;
    // An update comes before find_last when both are given. An int means that no job follows,
    // which includes the successful case of nothing new.
    if (o.update) {
        auto found = update(o, n, out);
        if (const int* code = std::get_if<int>(&found))
            return *code;
        fresh = std::get<UpdateJob>(std::move(found));
    } else if (o.find_last || o.print_last) {
        const auto found = findLast(o, n, out);
        if (const int* code = std::get_if<int>(&found))
            return *code;
        if (o.print_last) {
            std::printf("%s\n", std::get<QString>(found).toUtf8().constData());
            std::fflush(stdout);
            return exit_code::kOk;
        }
        series.last = std::get<QString>(found);
    }

    return runJob(o, n, out, [&](JobRunner& runner) {
        if (fresh)
            runner.startUpdate(fresh->vstupy, n, fresh->run);
        else
            runner.start(job_inputs(series, QDir::currentPath()), n);
    });
}

int SeriesRunner::runJob(const CliOptions& o, const Nastaveni& n, JobOutput& out,
                         const std::function<void(JobRunner&)>& start)
{
    bool failed = false;
    JobRunner runner(out, [&](const QString& e) {
        failed = true;
        out.error(e);
    }, transfers(o));
    m_job = &runner;
    // The history first, as the window has it.
    std::vector<JobObserver*> observers;
    if (JobObserver* h = m_history.observer(n))
        observers.push_back(h);
    observers.push_back(&out);
    runner.job().setObservers(std::move(observers));
    start(runner);
    // When the job is refused or over before start() returns, nothing is left to quit the loop,
    // and exec() would wait without end.
    if (runner.running())
        m_loop->exec();
    m_job = nullptr;
    if (o.update)
        m_updateOutcome = out.closingText();
    // The order decides when several of these hold: a signal first, then refused input, then an
    // error, and failed images last.
    if (m_signal)
        return exit_code::signalled(m_signal);
    if (out.inputRefused())
        return exit_code::kBadInput;
    if (failed)
        return exit_code::kStopped;
    // The || binds tighter than the ?:, so either condition gives kSomeFailed: 2 failed images out
    // of 10 end an update with it whatever on_error says.
    if (out.failed() > 0)
        return n.on_error == Nastaveni::PriChybe::Preskocit || o.update ? exit_code::kSomeFailed
                                                                         : exit_code::kStopped;
    return exit_code::kOk;
}

TransferSettings SeriesRunner::transfers(const CliOptions& o)
{
    return with_transfer_options(programTransferSettings(), o,
                                 [](const char* name) { return qEnvironmentVariable(name); });
}

std::variant<QString, int> SeriesRunner::findLast(const CliOptions& o, const Nastaveni& n, JobOutput& out)
{
    QObject owner;
    std::variant<QString, int> result = exit_code::kStopped;
    auto started = startEndSearch(&owner, transfers(o), n, o.first, o.last,
                                  EndSearchEvents{
                                      [](const QString&) {},
                                      [&](const EndSearchOutcome& e) {
                                          // For an end that was found, the init-statement stores
                                          // the address either way; the condition only decides
                                          // whether to announce it, since with print_last run()
                                          // prints the bare address.
                                          if (e.end != EndSearchOutcome::End::Found)
                                              out.error(searchFailedText(e));
                                          else if (result = e.address; !o.print_last)
                                              out.message(searchFoundText(e));
                                          m_loop->quit();
                                      },
                                  });
    if (const auto* refused = std::get_if<EndSearchRefusal>(&started)) {
        out.error(refused->text);
        return refused->input ? exit_code::kBadInput : exit_code::kStopped;
    }
    HledaniPosledniho& search = *std::get<std::unique_ptr<HledaniPosledniho>>(started);
    m_search = &search;
    if (search.bezi())
        m_loop->exec();
    m_search = nullptr;
    if (m_signal)
        return exit_code::signalled(m_signal);
    return result;
}
