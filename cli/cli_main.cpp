#include "cli/cli_main.h"

#include "cli/batch_file.h"
#include "cli/exit_codes.h"
#include "cli/series_runner.h"
#include "cli/stop_signals.h"

#include "history/series_history.h"
#include "job/nastaveni.h"
#include "words/history_words.h"
#include "job/whole_file.h"
#include "words/system_error.h"

#include <QFile>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void print_error(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void print_line(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The status line where curl and wget draw their progress: on stderr, when
// it is a terminal. A line for each image on stdout, unless stdout is that
// terminal too, where the status line says it all.
JobOutput::Form output_form()
{
    const char* term = std::getenv("TERM");
    const bool dumb = term && std::strcmp(term, "dumb") == 0;
    JobOutput::Form form;
    form.status = ::isatty(STDERR_FILENO) && !dumb;
    form.lines = !(form.status && ::isatty(STDOUT_FILENO));
    return form;
}

QString result_text(int code)
{
    switch (code) {
    case exit_code::kOk:
        return QStringLiteral("hotovo");
    case exit_code::kSomeFailed:
        return QStringLiteral("některé obrázky se nepodařilo stáhnout");
    case exit_code::kBadInput:
        return QStringLiteral("chybné zadání");
    case exit_code::kStopped:
        return QStringLiteral("úloha skončila chybou");
    case exit_code::kSeriesBusy:
        return QStringLiteral("série se stahuje v jiném procesu");
    default:
        return QStringLiteral("přerušeno");
    }
}

// A box's text on the summary's one line.
QString as_line(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

int run_batch(SeriesRunner& runner, const CliOptions& options)
{
    QByteArray bytes;
    if (options.batch == QLatin1String("-")) {
        // "-": the batch comes on standard input, as curl and wget read "-".
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            bytes = in.readAll();
    } else if (const int err = read_whole_file(options.batch, bytes)) {
        print_error(QStringLiteral("pixlovec: dávku „%1“ nelze přečíst: %2")
                        .arg(options.batch, system_error_cause(err, FileAction::Read)));
        return exit_code::kBadInput;
    }
    const std::vector<BatchLine> lines = read_batch(QString::fromUtf8(bytes));
    // The command line's options hold for every line; a line's own come after them.
    CliOptions base = options;
    base.batch.clear();

    struct Result {
        int line;
        QString first;
        int code;
        QString outcome;   // what an update said
    };
    std::vector<Result> results;
    for (const BatchLine& line : lines) {
        if (runner.signal())
            break;
        int code = exit_code::kBadInput;
        QString first;
        QString outcome;
        if (!line.error.isEmpty()) {
            print_error(QStringLiteral("pixlovec: řádek %1 dávky: %2").arg(line.number).arg(line.error));
        } else {
            const auto parsed = parse_options(line.args, base, true);
            if (const auto* error = std::get_if<QString>(&parsed)) {
                print_error(QStringLiteral("Řádek %1 dávky: %2").arg(line.number).arg(*error));
            } else {
                const auto& o = std::get<CliOptions>(parsed);
                first = o.first;
                if (!o.quiet)
                    print_line(QStringLiteral("Řádek %1: %2").arg(line.number).arg(line.args.join(QLatin1Char(' '))));
                // Its errors name the line and the series: stderr may be all a cron log keeps.
                runner.setErrorPrefix(QStringLiteral("Řádek %1 dávky (%2): ").arg(line.number).arg(o.first));
                code = runner.run(o);
                runner.setErrorPrefix({});
                outcome = runner.updateOutcome();
            }
        }
        results.push_back({line.number, first, code, outcome});
    }
    // Quiet, the summary keeps the lines that failed, on stderr.
    const auto put = options.quiet ? print_error : print_line;
    bool header = false;
    for (const Result& r : results) {
        if (options.quiet && r.code == exit_code::kOk)
            continue;
        if (!header)
            put(options.quiet ? QStringLiteral("Souhrn dávky, řádky, které se nepodařily:")
                              : QStringLiteral("Souhrn dávky:"));
        header = true;
        // Appended, not substituted: an address may hold "%5" of its own.
        put(QStringLiteral("  řádek %1: %2 (%3)").arg(r.line).arg(result_text(r.code)).arg(r.code)
            + (r.first.isEmpty() ? QString() : QStringLiteral(", ") + r.first)
            + (r.outcome.isEmpty() ? QString() : QStringLiteral(": ") + as_line(r.outcome)));
    }
    if (runner.signal())
        return exit_code::signalled(runner.signal());
    for (const Result& r : results)
        if (r.code != exit_code::kOk)
            return exit_code::kBatchFailed;
    return exit_code::kOk;
}

// --history and --forget: the history of series, without a job.
int history_command(const CliOptions& options)
{
    if (!options.first.isEmpty() || !options.batch.isEmpty() || (options.history && options.forget)) {
        print_error(QStringLiteral("pixlovec: --history a --forget se zadávají samy, bez adres a dávky"));
        return exit_code::kBadInput;
    }
    auto opened = SeriesHistory::open(SeriesHistory::defaultPath());
    if (!std::holds_alternative<SeriesHistory::Opened>(opened)) {
        print_error(QStringLiteral("pixlovec: historii sérií se nepodařilo otevřít"));
        return exit_code::kStopped;
    }
    SeriesHistory& h = *std::get<SeriesHistory::Opened>(opened).history;
    if (options.forget) {
        for (const SeriesInfo& s : h.list()) {
            if (s.id != *options.forget)
                continue;
            if (h.remove(s.id)) {
                print_error(QStringLiteral("pixlovec: sérii %1 se nepodařilo zapomenout").arg(s.id));
                return exit_code::kStopped;
            }
            if (!options.quiet)
                print_line(historyForgottenText(s.id, s.run));
            return exit_code::kOk;
        }
        print_error(QStringLiteral("pixlovec: série číslo %1 v historii není (čísla vypíše pixlovec --history)")
                        .arg(*options.forget));
        return exit_code::kBadInput;
    }
    for (const SeriesInfo& s : h.list())
        print_line(historyLine(s.id, s.run, s.savedCount, s.lastKnown, s.lastRun));
    return exit_code::kOk;
}

} // namespace

namespace cli {

int run(const QStringList& args)
{
    const auto parsed = parse_options(args);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        print_error(*error);
        return exit_code::kBadInput;
    }
    const auto& options = std::get<CliOptions>(parsed);
    if (options.history || options.forget)
        return history_command(options);
    if (!options.batch.isEmpty() && !options.first.isEmpty()) {
        print_error(QStringLiteral("pixlovec: s přepínačem --batch se adresy zadávají v dávce, ne „%1“")
                        .arg(options.first));
        return exit_code::kBadInput;
    }
    // The settings file is read, never written: the options hold for this run only.
    SeriesRunner runner(output_form(),
                        nacti_nastaveni(QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"))));
    // Before anything is written: SIGPIPE is ignored from here on.
    stop_signals::install([&runner](int sig) { runner.stop(sig); });
    return options.batch.isEmpty() ? runner.run(options) : run_batch(runner, options);
}

} // namespace cli
