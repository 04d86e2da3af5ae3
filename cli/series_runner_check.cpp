// "Zkontrolovat složku" without a window (--check): the folder's series read
// through, a line for each file that is not whole and the window's closing
// count; with --refetch, "Stáhnout poškozené znovu" and the files it fetched
// checked again.

#include "cli/series_runner.h"

#include "cli/exit_codes.h"

#include "check/folder_check.h"
#include "history/series_history.h"
#include "job/hledani_zadani.h"
#include "job/series_files.h"
#include "job/series_key.h"
#include "net/job_runner.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace {

// What names the files of the series checked, and how its numbers run.
struct CheckedSeries {
    QString base;
    SeriesShape shape;
    VstupyOkna inputs;   // the job that fetches files again
};

bool whole(const CheckedFile& f)
{
    return f.status == CheckStatus::Ok || f.status == CheckStatus::Pending;
}

// "003.jpg: Poškozený – Obrázek je neúplný nebo poškozený": the listing's row.
QString fileLine(const CheckedFile& f)
{
    const QString line = QFileInfo(f.path).fileName() + QStringLiteral(": ") + checkStatusText(f.status);
    return f.reason.isEmpty() ? line : line + QStringLiteral(" – ") + f.reason;
}

// The series of FIRST and LAST, named as a job of the same options names its files.
std::variant<CheckedSeries, QString> seriesOfAddresses(const CliOptions& o, const QString& folder)
{
    CheckedSeries s;
    s.inputs = job_inputs(o, QDir::currentPath());
    s.inputs.kam_ulozit = folder;
    const auto shape = seriesShape(s.inputs);
    if (const auto* error = std::get_if<QString>(&shape))
        return *error;
    s.shape = std::get<SeriesShape>(shape);
    s.base = s.inputs.nazev_souboru;
    return s;
}

// The series the history remembers in the folder, the newest run first; of
// the base -n names, when given.
std::optional<CheckedSeries> seriesOfHistory(const CliOptions& o, const QString& folder, SeriesHistory* history)
{
    if (!history)
        return std::nullopt;
    const QString key = folderKey(folder);
    for (const SeriesInfo& info : history->list()) {
        const SeriesRun& run = info.run;
        if (run.key.folder != key || (o.name && run.key.base != *o.name))
            continue;
        CheckedSeries s;
        s.base = run.key.base;
        s.shape = run.shape;
        s.inputs.adresa1 = run.firstAddress;
        s.inputs.adresa2 = run.lastAddress;
        s.inputs.kam_ulozit = folder;
        s.inputs.nazev_souboru = s.base;
        s.inputs.delka_cisla = s.shape.width;
        s.inputs.pocitat_obrazky_od = QString::number(s.shape.counterStart);
        return s;
    }
    return std::nullopt;
}

// The series checked: that of FIRST and LAST when given, else the one the
// history remembers in the folder; the exit code when there is neither.
// The history is opened only when it is asked.
std::variant<CheckedSeries, int> findSeries(const CliOptions& o, const QString& folder,
                                            const std::function<SeriesHistory*()>& history, JobOutput& out)
{
    if (!o.first.isEmpty()) {
        auto given = seriesOfAddresses(o, folder);
        if (const auto* error = std::get_if<QString>(&given)) {
            out.error(*error);
            return exit_code::kBadInput;
        }
        return std::get<CheckedSeries>(std::move(given));
    }
    if (auto remembered = seriesOfHistory(o, folder, history()))
        return std::move(*remembered);
    out.error(QStringLiteral("pixlovec: složku %1 historie sérií nezná; zadejte PRVNÍ a POSLEDNÍ adresu série")
                  .arg(QDir::toNativeSeparators(folder)));
    return exit_code::kBadInput;
}

// The lines of what is not whole go to stdout (with -q, as errors), then the
// closing count; the exit code says whether the series is whole.
int tellCheck(const FolderCheck& c, bool quiet, JobOutput& out)
{
    for (const CheckedFile& f : c.files())
        if (!whole(f))
            quiet ? out.error(fileLine(f)) : out.message(fileLine(f));
    const CheckCounts counts = c.counts();
    out.message(checkSummary(counts));
    return counts.damaged + counts.placeholders == 0 ? exit_code::kOk : exit_code::kNotWhole;
}

// "Stáhnout poškozené znovu": the job's numbers of the files not whole, each
// saved under the counter of its place; `again` gets those counters.
std::variant<UpdateRun, QString> refetchRun(const VstupyOkna& inputs, const std::vector<CheckedFile>& checked,
                                            const std::function<qint64(qint64)>& numberOf, std::vector<qint64>& again)
{
    const auto input = zadani_hledani(inputs.adresa1, inputs.adresa2);
    if (const auto* error = std::get_if<QString>(&input))
        return *error;
    UpdateRun run;
    for (const CheckedFile& f : checked) {
        const qint64 number = numberOf(f.counter);
        if (whole(f) || number < 0)
            continue;
        again.push_back(f.counter);
        run.numbers.push_back(number);
    }
    run.firstFresh = run.numbers.size();   // all of them saved before
    run.numberWidth = pevna_sirka(std::get<SerieKdekoli>(input));
    return run;
}

// The files fetched again are checked once more, the rest kept as the first
// check found them.
std::vector<CheckedFile> toCheckAgain(std::vector<CheckedFile> now, const std::vector<qint64>& again,
                                      const std::vector<SeriesFile>& after)
{
    for (CheckedFile& f : now) {
        if (std::find(again.begin(), again.end(), f.counter) == again.end())
            continue;
        const auto it = std::find_if(after.begin(), after.end(),
                                     [&](const SeriesFile& s) { return s.counter == f.counter; });
        if (it != after.end())   // gone meanwhile: as the check found it
            f = {it->counter, it->path, it->size, CheckStatus::Pending, QString(), 0};
    }
    return now;
}

} // namespace

bool SeriesRunner::checkFiles(FolderCheck& check)
{
    m_check = &check;
    check.start();
    if (check.running())
        m_loop->exec();
    m_check = nullptr;
    return m_signal == 0;
}

int SeriesRunner::check(const CliOptions& o, const Nastaveni& n, JobOutput& out)
{
    const QString folder = *o.check;
    if (!QFileInfo(folder).isDir()) {
        out.error(QStringLiteral("Složka %1 neexistuje.").arg(QDir::toNativeSeparators(folder)));
        return exit_code::kBadInput;
    }
    auto found = findSeries(o, folder, [&] { return m_history.history(n); }, out);
    if (const int* code = std::get_if<int>(&found))
        return *code;
    const CheckedSeries series = std::get<CheckedSeries>(std::move(found));
    const SeriesShape shape = series.shape;
    const std::vector<SeriesFile> files = seriesFiles(folder, series.base, shape.width, shape.counterStart);
    if (files.empty()) {
        out.error(QStringLiteral("Ve složce není žádný soubor série %1.").arg(series.base));
        return exit_code::kBadInput;
    }

    const std::function<qint64(qint64)> numberOf = [shape](qint64 counter) {
        return shape.numberAt(counter - shape.counterStart);
    };
    const FolderCheckEvents events{{}, {}, [this] { m_loop->quit(); }};
    FolderCheck first(filesToCheck(files), numberOf, events);
    if (!checkFiles(first))
        return exit_code::signalled(m_signal);
    const int verdict = tellCheck(first, o.quiet, out);
    if (verdict == exit_code::kOk || !o.refetch)
        return verdict;

    std::vector<qint64> again;
    const auto run = refetchRun(series.inputs, first.files(), numberOf, again);
    if (const auto* error = std::get_if<QString>(&run)) {
        out.error(*error);
        return exit_code::kBadInput;
    }
    const int fetched = runJob(o, n, out, [&](JobRunner& job) {
        job.startUpdate(series.inputs, n, std::get<UpdateRun>(run));
    });
    if (fetched == exit_code::kBadInput || m_signal)
        return fetched;

    const std::vector<SeriesFile> after = seriesFiles(folder, series.base, shape.width, shape.counterStart);
    FolderCheck second(toCheckAgain(first.files(), again, after), numberOf, events);
    if (!checkFiles(second))
        return exit_code::signalled(m_signal);
    return tellCheck(second, o.quiet, out);
}
