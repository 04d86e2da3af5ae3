#include "cli/options.h"

#include "job/serie.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QString unknown(const QString& arg)
{
    return QStringLiteral("pixlovec: neznámý přepínač nebo argument „%1“ (přepínače vypíše pixlovec --help)").arg(arg);
}

std::optional<int> number_in(const QString& text, int from, int to)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < from || v > to)
        return std::nullopt;
    return v;
}

QString out_of_range(const QString& option, const QString& value, int from, int to)
{
    return QStringLiteral("pixlovec: %1 čeká číslo od %2 do %3, ne „%4“").arg(option).arg(from).arg(to).arg(value);
}

struct Option {
    const char* longName;
    char shortName;   // 0: none
    bool takesValue;
    // Sets the option; the error text, if any.
    std::function<std::optional<QString>(CliOptions&, const QString& value)> set;
};

std::optional<QString> ranged(std::optional<int>& field, const QString& option, const QString& value, int from,
                              int to)
{
    field = number_in(value, from, to);
    if (!field)
        return out_of_range(option, value, from, to);
    return std::nullopt;
}

// An option that is there or not.
std::function<std::optional<QString>(CliOptions&, const QString&)> flag(bool CliOptions::*field)
{
    return [field](CliOptions& o, const QString&) -> std::optional<QString> {
        o.*field = true;
        return std::nullopt;
    };
}

// An option whose value is taken as it is written.
template <typename Field>
std::function<std::optional<QString>(CliOptions&, const QString&)> text(Field CliOptions::*field)
{
    return [field](CliOptions& o, const QString& v) -> std::optional<QString> {
        o.*field = v;
        return std::nullopt;
    };
}

const std::vector<Option>& options()
{
    static const std::vector<Option> table{
        {"folder", 'o', true, text(&CliOptions::folder)},
        {"name", 'n', true, text(&CliOptions::name)},
        {"width", 'w', true,
         [](CliOptions& o, const QString& v) { return ranged(o.width, QStringLiteral("--width"), v, 1, 9); }},
        {"counter", 'c', true, [](CliOptions& o, const QString& v) -> std::optional<QString> {
             if (v.isEmpty() || !cislo_z_textu(v) || *cislo_z_textu(v) < 0)
                 return QStringLiteral("pixlovec: --counter čeká nezáporné celé číslo, ne „%1“").arg(v);
             o.counter = v;
             return std::nullopt;
         }},
        {"parallel", 'j', true,
         [](CliOptions& o, const QString& v) { return ranged(o.parallel, QStringLiteral("--parallel"), v, 1, 8); }},
        {"on-error", 0, true, [](CliOptions& o, const QString& v) -> std::optional<QString> {
             if (v == QLatin1String("stop"))
                 o.on_error = Nastaveni::PriChybe::Ukoncit;
             else if (v == QLatin1String("skip"))
                 o.on_error = Nastaveni::PriChybe::Preskocit;
             else
                 return QStringLiteral("pixlovec: --on-error čeká stop nebo skip, ne „%1“").arg(v);
             return std::nullopt;
         }},
        {"retries", 0, true,
         [](CliOptions& o, const QString& v) { return ranged(o.retries, QStringLiteral("--retries"), v, 0, 10); }},
        {"referer", 0, true, text(&CliOptions::referer)},
        {"skip-existing", 0, false, flag(&CliOptions::skip_existing)},
        {"find-last", 0, false, flag(&CliOptions::find_last)},
        {"print-last", 0, false, flag(&CliOptions::print_last)},
        {"new", 0, false, flag(&CliOptions::update)},
        {"quiet", 'q', false, flag(&CliOptions::quiet)},
        {"batch", 0, true, text(&CliOptions::batch)},
    };
    return table;
}

const Option* find_long(QStringView name)
{
    for (const Option& o : options())
        if (name == QLatin1String(o.longName))
            return &o;
    return nullptr;
}

const Option* find_short(QChar c)
{
    for (const Option& o : options())
        if (o.shortName != 0 && c == QLatin1Char(o.shortName))
            return &o;
    return nullptr;
}

// The update finds the end itself and leaves alone what is in the folder, so
// the options that would do either are not its own.
std::optional<QString> conflict(const CliOptions& o)
{
    if (!o.update)
        return std::nullopt;
    const std::pair<bool, const char*> others[] = {
        {o.find_last, "--find-last"}, {o.print_last, "--print-last"}, {o.skip_existing, "--skip-existing"}};
    for (const auto& [given, name] : others)
        if (given)
            return QStringLiteral("pixlovec: přepínač --new nelze spojit s %1 (konec série hledá sám a stažené "
                                  "obrázky vynechává vždy)")
                .arg(QLatin1String(name));
    return std::nullopt;
}

} // namespace

namespace {

// An argument that names an option, as it was spelled, with a value written
// into it (--name=x, -j3), if any.
struct Spelled {
    const Option* option = nullptr;
    QString spelled;
    std::optional<QString> value;
};

std::variant<Spelled, QString> spelled_option(const QString& arg)
{
    if (arg.startsWith(QLatin1String("--"))) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        Spelled s{nullptr, eq < 0 ? arg : arg.left(eq), std::nullopt};
        s.option = find_long(QStringView(s.spelled).mid(2));
        if (eq >= 0)
            s.value = arg.mid(eq + 1);
        return s;
    }
    Spelled s{find_short(arg.at(1)), arg.left(2), std::nullopt};
    if (arg.size() > 2) {
        if (!s.option || !s.option->takesValue)
            return unknown(arg);
        s.value = arg.mid(2);   // -j3
    }
    return s;
}

bool names_option(const QString& arg)
{
    return arg.startsWith(QLatin1String("--")) || (arg.size() >= 2 && arg.startsWith(QLatin1Char('-')));
}

} // namespace

std::variant<CliOptions, QString> parse_options(const QStringList& args, const CliOptions& base, bool in_batch)
{
    CliOptions o = base;
    int positional = 0;
    bool only_positional = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!only_positional && arg == QLatin1String("--")) {
            only_positional = true;
            continue;
        }
        if (only_positional || !names_option(arg)) {
            if (positional > 1)
                return unknown(arg);
            (positional++ == 0 ? o.first : o.last) = arg;
            continue;
        }
        auto read = spelled_option(arg);
        if (const QString* error = std::get_if<QString>(&read))
            return *error;
        Spelled& s = std::get<Spelled>(read);
        if (!s.option || (in_batch && s.spelled == QLatin1String("--batch")))
            return unknown(s.spelled);
        if (!s.option->takesValue && s.value)
            return QStringLiteral("pixlovec: přepínač %1 nemá hodnotu").arg(s.spelled);
        if (s.option->takesValue && !s.value) {
            if (i + 1 >= args.size())
                return QStringLiteral("pixlovec: přepínač %1 potřebuje hodnotu").arg(s.spelled);
            s.value = args.at(++i);
        }
        if (auto error = s.option->set(o, s.value.value_or(QString())))
            return *error;
    }
    if (auto error = conflict(o))
        return *error;
    return o;
}

Nastaveni with_overrides(Nastaveni n, const CliOptions& o)
{
    if (o.parallel)
        n.parallel = *o.parallel;
    if (o.on_error)
        n.on_error = *o.on_error;
    if (o.retries)
        n.retries = *o.retries;
    if (o.referer) {
        if (*o.referer == QLatin1String("none")) {
            n.referer = Nastaveni::Referer::Zadny;
        } else if (*o.referer == QLatin1String("folder")) {
            n.referer = Nastaveni::Referer::Slozka;
        } else {
            n.referer = Nastaveni::Referer::Vlastni;
            n.referer_text = *o.referer;
        }
    }
    if (o.skip_existing)
        n.skip_existing = true;
    return n;
}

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
    if (dot > 0)
        file.truncate(dot);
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
    const auto series = serie_prvni_adresy(ocistena_adresa(o.first));
    v.delka_cisla = o.width.value_or(series ? std::clamp(series->delka_prvniho, 1, 9) : 1);
    v.pocitat_obrazky_od = o.counter.value_or(series ? QString::number(series->prvni) : QStringLiteral("1"));
    return v;
}
