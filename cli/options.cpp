/*
 * Reads the command line through one table of options and turns the result into what a job needs.
 * options() builds the table once; parse_options() finds each argument's entry in it and lets the
 * entry's setter write into a copy of `base`, and options_help() prints the same table, so a new
 * entry is both parsed and listed. Errors travel back as text, and the first one ends the parse.
 * The remaining functions lay the parsed options over the settings, the transfer settings and the
 * window's inputs, where a value given wins over one derived.
 */
#include "cli/options.h"

#include "cli/setting_options.h"
#include "job/serie.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString unknown(const QString& arg)
{
    return QStringLiteral("pixlovec: neznámý přepínač nebo argument „%1“ (přepínače vypíše pixlovec --help)").arg(arg);
}

// Empty text, text that is no number and a number too big for int all leave `ok` false, so they
// end as nullopt just as a value out of range does. Both limits are allowed values.
std::optional<int> number_in(const QString& text, int from, int to)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < from || v > to)
        return std::nullopt;
    return v;
}

using Setter = std::function<std::optional<QString>(CliOptions&, const QString& value)>;

// One entry of the table. longName has no dashes. valueName must be "" and not null for a switch,
// since takesValue() reads its first character. A setter returns nullopt when it took the value,
// and otherwise the whole line to print.
struct Option {
    const char* longName;
    char shortName;          // 0: none
    const char* valueName;   // as --help shows it; empty: a switch without a value
    QString help;            // Czech; "\n" goes on on the next line
    // Sets the option; the error text, if any.
    Setter set;

    bool takesValue() const { return *valueName != 0; }
};

// An option that is there or not.
Setter flag(bool CliOptions::*field)
{
    // The value is ignored, as a switch has none. It can only turn the field on: a switch set in
    // `base` by the command line stays on for a batch line, which has no way to take it back.
    return [field](CliOptions& o, const QString&) -> std::optional<QString> {
        o.*field = true;
        return std::nullopt;
    };
}

// An option whose value is taken as it is written.
template <typename Field>
Setter text(Field CliOptions::*field)
{
    // Field is QString or std::optional<QString>. With the optional, an empty value still counts
    // as given: "--name=" stores an empty base, and job_inputs() then does not derive one from the
    // address.
    return [field](CliOptions& o, const QString& v) -> std::optional<QString> {
        o.*field = v;
        return std::nullopt;
    };
}

std::optional<QString> set_width(CliOptions& o, const QString& v)
{
    // Assigned before it is checked, so a bad value leaves the field empty; that copy of the
    // options is dropped with the error.
    o.width = number_in(v, 1, 9);
    if (!o.width)
        return out_of_range(QStringLiteral("--width"), v, 1, 9);
    return std::nullopt;
}

std::optional<QString> set_timeout(CliOptions& o, const QString& v)
{
    // The upper limit also keeps the milliseconds in range: 3600 * 1000 = 3,600,000 fits an int in
    // with_transfer_options().
    o.timeout = number_in(v, 1, 3600);
    if (!o.timeout)
        return out_of_range(QStringLiteral("--timeout"), v, 1, 3600);
    return std::nullopt;
}

std::optional<QString> set_counter(CliOptions& o, const QString& v)
{
    // Checked as a number but stored as the text given, because job_inputs() hands it on as text.
    // 0 is allowed, a negative number is not.
    if (v.isEmpty() || !cislo_z_textu(v) || *cislo_z_textu(v) < 0)
        return QStringLiteral("pixlovec: --counter čeká nezáporné celé číslo, ne „%1“").arg(v);
    o.counter = v;
    return std::nullopt;
}

std::optional<QString> set_forget(CliOptions& o, const QString& v)
{
    bool ok = false;
    // Read as 64 bits, as the field holds it; 0 and negative numbers are refused along with text.
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n < 1)
        return QStringLiteral("pixlovec: --forget čeká číslo série z výpisu --history, ne „%1“").arg(v);
    o.forget = n;
    return std::nullopt;
}

// "(výchozí: 1)": a setting's value when neither the settings file nor the
// option gives one; switches and empty texts have none to tell.
QString default_note(const SettingRow& row)
{
    // The type of the field's member pointer tells which type `fallback` holds. A row whose two
    // types disagree would make std::get throw while the table is being built.
    const SettingValue& v = row.value;
    const QString value = std::visit(
        Overloaded{
            [&](int Nastaveni::*) {
                // A zero with a meaning of its own shows both: 0 with the zeroText "bez omezení"
                // gives "0, bez omezení". Other numbers stand alone.
                const int n = std::get<int>(v.fallback);
                return n == 0 && *row.look.zeroText ? QStringLiteral("0, ") + QString::fromUtf8(row.look.zeroText)
                                                    : QString::number(n);
            },
            [&](double Nastaveni::*) { return QString::number(std::get<double>(v.fallback)); },
            [&](bool Nastaveni::*) { return QString(); },
            [&](QString Nastaveni::*) { return QString::fromUtf8(std::get<const char*>(v.fallback)); },
            [&](const ChoiceField&) {
                // For a choice the fallback is an index into `choices`, not the value itself; the
                // note shows the spelling that the user would type.
                return QString::fromUtf8(v.choices[std::size_t(std::get<int>(v.fallback))].spelling);
            },
        },
        v.field);
    return value.isEmpty() ? QString() : QStringLiteral("(výchozí: %1)").arg(value);
}

// The help with the default after it, on its last line when there is room.
QString with_default(const char* help, const QString& note)
{
    QString text = QString::fromUtf8(help);
    if (note.isEmpty())
        return text;
    // The length of the last line: "ab\ncde" has 6 characters and its "\n" at 2, so 6 - 2 - 1 = 3.
    // Without a "\n" lastIndexOf gives -1 and the whole length comes out. The note joins that line
    // while both make at most 53 characters, which with the space and the 24 columns before the
    // help is 78 columns.
    const qsizetype last = text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1;
    return text + (last + note.size() < 54 ? QStringLiteral(" ") : QStringLiteral("\n")) + note;
}

// In the order --help lists them: the job's inputs, the settings, and what to do.
std::vector<Option> make_options()
{
    std::vector<Option> table{
        {"folder", 'o', "SLOŽKA", "kam obrázky uložit; chybějící složky vytvoří\n(výchozí: aktuální složka)",
         text(&CliOptions::folder)},
        {"name", 'n', "ZÁKLAD", "základ názvů souborů (výchozí: název souboru první\nadresy bez čísla a přípony)",
         text(&CliOptions::name)},
        {"width", 'w', "N", "délka pořadového čísla v názvu, 1 až 9 (výchozí: jako\nv první adrese)", set_width},
        {"counter", 'c', "N",
         "počítat obrázky od N, jako v okně (výchozí: každý\nobrázek má své číslo ze serveru, i v sestupné sérii)",
         set_counter},
    };
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingOption& o = rows[i].option;
        // A row with an empty name is a setting without an option. The setter keeps the row's
        // index in settings_table(), where skipped rows count too, so `i` must not be replaced by
        // the position in this table.
        if (*o.name)
            table.push_back({o.name, o.shortName, o.valueName, with_default(o.help, default_note(rows[i])),
                             [i](CliOptions& c, const QString& v) { return set_setting_option(c.settings, i, v); }});
    }
    table.insert(table.end(),
                 {
                     {"cacert", 0, "SOUBOR",
                      "důvěřovat certifikátům ze SOUBORU (PEM) místo\nsystémových (výchozí: CURL_CA_BUNDLE nebo\n"
                      "SSL_CERT_FILE, jsou-li nastaveny)",
                      text(&CliOptions::cacert)},
                     {"timeout", 0, "S",
                      "nejdéle S sekund na spojení se serverem a bez\njediného bajtu (výchozí: 30 a 60)", set_timeout},
                     {"verbose", 'v', "",
                      "vypsat každý požadavek a stav odpovědi (bez\nhodnot hlaviček a cookies)",
                      flag(&CliOptions::verbose)},
                     {"find-last", 0, "", "nejdřív najít poslední obrázek; POSLEDNÍ pak může chybět",
                      flag(&CliOptions::find_last)},
                     {"print-last", 0, "", "jen najít a vypsat adresu posledního obrázku", flag(&CliOptions::print_last)},
                     {"new", 0, "",
                      "Stáhnout nové obrázky: hledá konec od posledního\nznámého čísla, stáhne jen nové obrázky a ty, "
                      "které\nminule selhaly; POSLEDNÍ může chybět (nelze spojit\ns --find-last, --print-last a "
                      "--skip-existing)",
                      flag(&CliOptions::update)},
                     {"batch", 0, "SOUBOR",
                      "série ze souboru, - ze standardního vstupu; na řádku\nPRVNÍ POSLEDNÍ [přepínače]; # začíná "
                      "komentář,\n\\ na konci řádku pokračuje dalším",
                      text(&CliOptions::batch)},
                     {"check", 0, "SLOŽKA",
                      "Zkontrolovat složku: vypíše poškozené soubory série\nve SLOŽCE a zástupné či stejné obrázky; sérii\n"
                      "vezme z historie, nebo z PRVNÍ a POSLEDNÍ adresy",
                      text(&CliOptions::check)},
                     {"refetch", 0, "", "s --check stáhne poškozené a zástupné znovu", flag(&CliOptions::refetch)},
                     {"quiet", 'q', "", "vypisovat jen chyby", flag(&CliOptions::quiet)},
                     {"history", 0, "", "vypsat zapamatované série z historie, s jejich čísly",
                      flag(&CliOptions::history)},
                     {"forget", 0, "N", "zapomenout sérii číslo N z historie (čísla vypíše\n--history)", set_forget},
                 });
    return table;
}

const std::vector<Option>& options()
{
    // Built at the first call and const from then on, so the pointers that find_long() and
    // find_short() return stay valid for the whole run.
    static const std::vector<Option> table = make_options();
    return table;
}

const Option* find_long(QStringView name)
{
    // The whole name has to match; a shortened one, such as --verb for --verbose, is not accepted.
    for (const Option& o : options())
        if (name == QLatin1String(o.longName))
            return &o;
    return nullptr;
}

const Option* find_short(QChar c)
{
    // Entries without a short name hold 0 and are passed over, so that a NUL character in an
    // argument matches none of them.
    for (const Option& o : options())
        if (o.shortName != 0 && c == QLatin1Char(o.shortName))
            return &o;
    return nullptr;
}

// The update finds the end itself and leaves alone what is in the folder, so
// the options that would do either are not its own. The check of a folder
// neither searches nor fetches what is new.
std::optional<QString> conflict(const CliOptions& o)
{
    // `o` holds what came from `base` as well, so a batch line with --new is also refused when the
    // command line gave --find-last.
    if (o.refetch && !o.check)
        return QStringLiteral("pixlovec: přepínač --refetch patří k --check SLOŽKA");
    if (o.check) {
        const std::pair<bool, const char*> others[] = {
            {o.update, "new"}, {o.find_last, "find-last"}, {o.print_last, "print-last"}};
        for (const auto& [given, name] : others)
            if (given)
                return QStringLiteral("pixlovec: přepínač --check nelze spojit s --%1").arg(QLatin1String(name));
    }
    if (!o.update)
        return std::nullopt;
    // Only a skip_existing among the overrides counts here, and only when it is true; one that
    // comes from the settings file does not clash with --new.
    const std::pair<bool, const char*> others[] = {
        {o.find_last, "find-last"},
        {o.print_last, "print-last"},
        {o.settings.get(&Nastaveni::skip_existing).value_or(false), setting_row(&Nastaveni::skip_existing).option.name}};
    for (const auto& [given, name] : others)
        if (given)
            return QStringLiteral("pixlovec: přepínač --new nelze spojit s --%1 (konec série hledá sám a stažené "
                                  "obrázky vynechává vždy)")
                .arg(QLatin1String(name));
    return std::nullopt;
}

} // namespace

namespace {

// An argument that names an option, as it was spelled, with a value written
// into it (--name=x, -j3), if any.
struct Spelled {
    // A null option is a name the table does not know. A missing value differs from an empty one:
    // "--name" has none and takes the next argument, "--name=" has an empty one and does not.
    const Option* option = nullptr;
    QString spelled;
    std::optional<QString> value;
};

// wget's flags of two letters, which would be read as a short option with
// its value glued on (-nc as -n c): refused, with what does the same here.
std::optional<QString> wget_flag(const QString& arg)
{
    static const std::pair<const char*, const char*> kFlags[] = {
        {"-nc", "obrázky, které už ve složce jsou, přeskočí --skip-existing"},
        {"-nv", "jen chyby vypisuje -q"},
        {"-nd", "složky podle adres pixlovec nevytváří, obrázky ukládá do -o SLOŽKA"},
        {"-nH", "složky podle adres pixlovec nevytváří, obrázky ukládá do -o SLOŽKA"},
        {"-np", "pixlovec stahuje jen sérii mezi PRVNÍ a POSLEDNÍ adresou"},
    };
    // Only the exact argument is refused: "-ncat" is still -n with the value "cat". A base that is
    // really "c" can be given as "-n c" or "--name=c". For "-nc" the message gets "n" as %2 and
    // "c" as %3.
    for (const auto& [flag, instead] : kFlags)
        if (arg == QLatin1String(flag))
            return QStringLiteral("pixlovec: „%1“ je přepínač programu wget, ne -%2 %3; %4 (základ názvů se "
                                  "zadává -%2 ZÁKLAD)")
                .arg(arg, arg.at(1), arg.mid(2), QString::fromUtf8(instead));
    return std::nullopt;
}

// Splits one argument into the option and its value without looking at the next argument. The
// caller must have asked names_option() first, since arg.at(1) needs two characters.
std::variant<Spelled, QString> spelled_option(const QString& arg)
{
    if (auto refused = wget_flag(arg))
        return *refused;
    if (arg.startsWith(QLatin1String("--"))) {
        // Split at the first "=", so the value may contain more of them: "--name=a=b" gives the
        // name "--name" and the value "a=b".
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        Spelled s{nullptr, eq < 0 ? arg : arg.left(eq), std::nullopt};
        s.option = find_long(QStringView(s.spelled).mid(2));
        if (eq >= 0)
            s.value = arg.mid(eq + 1);
        return s;
    }
    Spelled s{find_short(arg.at(1)), arg.left(2), std::nullopt};
    if (arg.size() > 2) {
        // Letters after a short option can only be its value. Switches are not joined, so "-qv" is
        // refused whole and not read as -q -v.
        if (!s.option || !s.option->takesValue())
            return unknown(arg);
        s.value = arg.mid(2);   // -j3
    }
    return s;
}

bool names_option(const QString& arg)
{
    // A lone "-" is no option and counts as an address; after --batch it never gets here, since
    // parse_options() takes it as the value.
    return arg.startsWith(QLatin1String("--")) || (arg.size() >= 2 && arg.startsWith(QLatin1Char('-')));
}

} // namespace

// Goes through the arguments once, from left to right, and writes into a copy of `base`, so `base`
// stays as it was whatever the outcome. An option given twice keeps the later value, and addresses
// given here replace those from `base`.
std::variant<CliOptions, QString> parse_options(const QStringList& args, const CliOptions& base, bool in_batch)
{
    CliOptions o = base;
    int positional = 0;
    bool only_positional = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Only the first "--" is a separator. All that follows is an address, even with a dash in
        // front, and a second "--" as well.
        if (!only_positional && arg == QLatin1String("--")) {
            only_positional = true;
            continue;
        }
        if (only_positional || !names_option(arg)) {
            // The first address goes to `first`, the second to `last`, and a third is an error.
            // Too few are no error here, since some jobs need fewer.
            if (positional > 1)
                return unknown(arg);
            (positional++ == 0 ? o.first : o.last) = arg;
            continue;
        }
        auto read = spelled_option(arg);
        if (const QString* error = std::get_if<QString>(&read))
            return *error;
        Spelled& s = std::get<Spelled>(read);
        // In a batch line --batch is reported as an unknown option. The check stands before the
        // one for a value, so the answer is the same whether or not a file follows.
        if (!s.option || (in_batch && s.spelled == QLatin1String("--batch")))
            return unknown(s.spelled);
        if (!s.option->takesValue() && s.value)
            return QStringLiteral("pixlovec: přepínač %1 nemá hodnotu").arg(s.spelled);
        if (s.option->takesValue() && !s.value) {
            if (i + 1 >= args.size())
                return QStringLiteral("pixlovec: přepínač %1 potřebuje hodnotu").arg(s.spelled);
            // The next argument is taken as it is, even when it starts with a dash. That makes
            // "--batch -" work, and it also means that "-o --new" names a folder "--new".
            s.value = args.at(++i);
        }
        if (auto error = s.option->set(o, s.value.value_or(QString())))
            return *error;
    }
    // Checked once all arguments are read, so the order in which the options were given makes no
    // difference.
    if (auto error = conflict(o))
        return *error;
    return o;
}

Nastaveni with_overrides(Nastaveni n, const CliOptions& o)
{
    return o.settings.over(n);
}

TransferSettings with_transfer_options(TransferSettings base, const CliOptions& o,
                                       const std::function<QString(const char*)>& env)
{
    // The variables are read only without --cacert. One that is set but empty counts as not set
    // and the next is tried; when neither names a file, CAFile stays as `base` has it.
    if (o.cacert)
        base.CAFile = *o.cacert;
    else
        for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
            if (const QString file = env(name); !file.isEmpty()) {
                base.CAFile = file;
                break;
            }
    // One number sets both limits: --timeout 5 allows 5000 ms to connect and 5000 ms without a
    // byte. Without it each keeps its own value from `base`.
    if (o.timeout)
        base.ConnectTimeoutMs = base.StallTimeoutMs = *o.timeout * 1000;
    // Replaces a handler that `base` may have had. The lambda captures nothing, so it can be
    // called after `o` is gone.
    if (o.verbose)
        base.OnAttempt = [](const AttemptReport& a) {
            const QString reply = a.status ? QString::number(a.status) : QStringLiteral("bez odpovědi");
            // One write, whole: it comes from the transfers' thread.
            const QByteArray line = QStringLiteral("%1 %2: %3\n").arg(QLatin1String(a.method), a.url, reply).toUtf8();
            std::fputs(line.constData(), stderr);
        };
    return base;
}

// "  -j, --parallel N      stahovat …": the help from the 25th column, or on
// the next line after a longer name; its further lines in that column.
QString options_help()
{
    // A name may take 22 characters, and two spaces follow it. "      --timeout S" has 17, is
    // padded to 22, and its help starts in the 25th column; a name of 23 characters pushes the
    // help to the next line.
    constexpr qsizetype kHelpColumn = 24;
    QString lines;
    for (const Option& o : options()) {
        // Both beginnings are 8 characters wide, so the long names stand under each other whether
        // or not there is a short one.
        QString names = o.shortName ? QStringLiteral("  -%1, --").arg(QLatin1Char(o.shortName)) : QStringLiteral("      --");
        names += QLatin1String(o.longName);
        if (o.takesValue())
            names += QLatin1Char(' ') + QString::fromUtf8(o.valueName);
        const QStringList help = o.help.split(QLatin1Char('\n'));
        if (names.size() > kHelpColumn - 2)
            lines += names + QLatin1Char('\n') + QString(kHelpColumn, QLatin1Char(' ')) + help.first() + QLatin1Char('\n');
        else
            lines += names.leftJustified(kHelpColumn - 2) + QStringLiteral("  ") + help.first() + QLatin1Char('\n');
        for (qsizetype i = 1; i < help.size(); ++i)
            lines += QString(kHelpColumn, QLatin1Char(' ')) + help.at(i) + QLatin1Char('\n');
    }
    return lines;
}

// Takes the base from the address in steps whose order matters: for a path /a/img001.jpg?x=/b it
// drops the query, then keeps "img001.jpg", then "img001", then "img". Were the last "/" looked
// for first, the result would be "b" from the query.
QString default_name(const QString& first)
{
    const QString address = ocistena_adresa(first);
    // The path's last segment, its query and fragment cut off.
    QString path = address.mid(konec_hostitele(address));
    for (const QChar cut : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = path.indexOf(cut); at >= 0)
            path.truncate(at);
    QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A dot in the first place is kept, as cutting there would leave nothing of the name.
    if (dot > 0)
        file.truncate(dot);
    // Only digits at the end go: "img12x" stays whole, and a name made of digits alone, such as
    // "001", leaves an empty base.
    while (!file.isEmpty() && file.back().isDigit())
        file.chop(1);
    return file;
}

VstupyOkna job_inputs(const CliOptions& o, const QString& current_dir)
{
    VstupyOkna v;
    v.adresa1 = o.first;
    v.adresa2 = o.last;
    v.kam_ulozit = o.folder.value_or(current_dir);
    v.nazev_souboru = o.name.value_or(default_name(o.first));
    // Empty when no series can be read from the first address; the width and the counter then both
    // fall back to 1.
    const auto series = serie_prvni_adresy(ocistena_adresa(o.first));
    // The clamp keeps a derived width within the 1 to 9 that --width accepts: a number written
    // with 12 digits gives 9.
    v.delka_cisla = o.width.value_or(series ? std::clamp(series->delka_prvniho, 1, 9) : 1);
    v.pocitat_obrazky_od = o.counter.value_or(series ? QString::number(series->prvni) : QStringLiteral("1"));
    // Each image keeps its number, a descending series too; a counter given
    // runs as the window's does.
    v.citac_je_cislo = !o.counter.has_value();
    return v;
}
