#pragma once
// The command line of a job without a window: FIRST LAST and options, read
// as a pure function over the argument list. A batch line is read the same
// way, starting from what the command line gave.

#include "job/download_job.h"
#include "job/settings_table.h"
#include "net/transfer_settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

struct CliOptions {
    QString first;   // the first image's address
    QString last;    // the last one's; may be empty with --find-last, --print-last or --new
    std::optional<QString> folder;   // none: the current directory
    std::optional<QString> name;
    std::optional<int> width;
    std::optional<QString> counter;
    // Override the settings file for this run (-j, --on-error, --referer, …).
    SettingOverrides settings;
    bool find_last = false;
    bool print_last = false;
    // "Stáhnout nové obrázky": the end searched from the last number known,
    // and only what is new fetched.
    bool update = false;
    bool quiet = false;
    QString batch;   // a file of series, one a line; "-": standard input
    // "Zkontrolovat složku": the folder whose series is checked, its series
    // from the history or from FIRST and LAST; `refetch` fetches again what
    // is not whole, as "Stáhnout poškozené znovu" does.
    std::optional<QString> check;
    bool refetch = false;
    // How the transfers go, for this run only: not settings of the window.
    std::optional<QString> cacert;   // the trusted certificates (PEM), in place of the system's
    std::optional<int> timeout;      // seconds: to connect, and with no byte coming
    bool verbose = false;            // each request and its reply's status on stderr
    // The history of series: list it, or forget the series of that number.
    bool history = false;
    std::optional<qint64> forget;

    bool operator==(const CliOptions&) const = default;
};

// `args` without the program's name. The error is the whole line to print,
// in Czech, for exit code 2. `in_batch`: a line of a batch file, which may
// not name another batch.
std::variant<CliOptions, QString> parse_options(const QStringList& args, const CliOptions& base = {},
                                                bool in_batch = false);

// The settings for this run: the file's, with what the command line overrides.
Nastaveni with_overrides(Nastaveni n, const CliOptions& o);

// The transfers' own settings for this run: `base` with --cacert, --timeout
// and -v. Without --cacert, CURL_CA_BUNDLE and then SSL_CERT_FILE name the
// certificates, as curl reads them (`env` gives a variable's value).
TransferSettings with_transfer_options(TransferSettings base, const CliOptions& o,
                                       const std::function<QString(const char*)>& env);

// The options' lines of --help, from -o to -q, each as its option names it.
QString options_help();

// The base of the saved names when none is given: the first address's file
// name without its number and extension ("img" for …/img001.jpg).
QString default_name(const QString& first);

// What the window's fields would hold. Unless given, the names follow the
// server's: the counter starts at the first address's number and is as wide
// as it is written there.
VstupyOkna job_inputs(const CliOptions& o, const QString& current_dir);
