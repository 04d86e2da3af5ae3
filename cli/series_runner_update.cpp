// "Stáhnout nové obrázky" without a window: the update's search, waited for
// in the series' event loop, and what it says when no job follows.

#include "cli/series_runner.h"

#include "net/transfer_series.h"
#include "words/update_summary.h"

#include "cli/exit_codes.h"

#include "update/series_update.h"

#include <QDir>
#include <QEventLoop>

std::variant<SeriesRunner::UpdateJob, int> SeriesRunner::update(const CliOptions& o, const Nastaveni& n,
                                                                JobOutput& out)
{
    std::variant<UpdateJob, int> result = exit_code::kStopped;
    // Each event may come from inside start() (a series that runs down needs
    // no search), before the loop runs: quitting it then is harmless.
    SeriesUpdate update(nullptr, transfers(o),
                        UpdateEvents{
                            [&out](const QString& cislo) { out.step(updateAskingText(cislo)); },
                            {},   // the end found is the job's second address; LAST is left as given
                            [&](const NothingNew& nic) {
                                out.step({});
                                if (nic.misfit) {
                                    m_updateOutcome = filesMisfitText(*nic.misfit, nic.last, nic.numberWidth, true);
                                    out.error(m_updateOutcome);
                                    result = exit_code::kBadInput;
                                    m_loop->quit();
                                    return;
                                }
                                m_updateOutcome = noNewImages(nic.last, nic.numberWidth, nic.deletedSkipped, nic.historyUnread);
                                out.message(m_updateOutcome);
                                result = exit_code::kOk;
                                m_loop->quit();
                            },
                            [&](const EndSearchOutcome& o) {
                                out.step({});
                                m_updateOutcome = updateFailedText(o);
                                out.error(m_updateOutcome);
                                result = exit_code::kStopped;
                                m_loop->quit();
                            },
                            [&](const VstupyOkna& v, const UpdateRun& run) {
                                out.step({});
                                result = UpdateJob{v, run};
                                m_loop->quit();
                            },
                        });
    // The names the user gave; the history's stand for those left out.
    GivenNames given;
    given.base = o.name;
    given.width = o.width;
    if (o.counter)
        given.counterStart = cislo_z_textu(*o.counter);
    if (const auto chyba = update.start(job_inputs(o, QDir::currentPath()), n, m_history.history(n), given)) {
        out.error(*chyba);
        return exit_code::kBadInput;
    }
    m_update = &update;
    if (update.running())
        m_loop->exec();
    m_update = nullptr;
    if (m_signal) {
        out.step({});
        return exit_code::signalled(m_signal);
    }
    return result;
}
