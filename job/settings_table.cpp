/*
 * Holds the constant table of settings together with the choices, offers, check and reader its
 * rows refer to. settings_table hands the rows out as a span, and other code reaches a Nastaveni
 * member through the pointer in its row. The table is checked while compiling: sound tests the
 * default of one row, all_sound applies it to each row, and the static_asserts stop the build on a
 * bad default or on more rows than SettingOverrides has bits.
 */
#include "job/settings_table.h"

#include "job/hlavicky.h"

#include <array>
#include <limits>

namespace {

// The position is the value: choice_field casts the index straight to the enumeration, so the
// entries must follow its order. The compile-time check tests only that the default index is in
// range, not this order.
constexpr SettingChoice kOnError[] = {
    {"stop", "ukončit stahování"},
    {"skip", "přeskočit a pokračovat"},
};

constexpr SettingChoice kReferer[] = {
    {"none", "neodesílat"},
    {"folder", "složku adresy obrázku"},
    {"custom", "vlastní text:", true},
};

constexpr const char* kAgent = "Pixlovec/" PIXLOVEC_VERSION;

// Browsers' own agents, for galleries that answer only those; worth bringing
// up to date with the browsers' releases.
constexpr const char* kBrowsers[] = {
    "Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 "
    "Safari/537.36",
};

// Fits the header parser to TextCheck: only its error is passed on, and the parsed headers are
// dropped.
std::optional<QString> header_error(const QString& text)
{
    return rozloz_hlavicky(text).chyba;
}

// A rate as curl's --limit-rate writes it: bytes a second, or with k or M
// kibibytes or mebibytes; the setting counts whole KiB/s, rounded up.
std::optional<int> read_rate(const QString& text)
{
    QString digits = text.trimmed();
    // Without a suffix the unit is one byte, so "2048" means 2 KiB/s, while "2048k" means 2048.
    qint64 unit = 1;
    if (digits.endsWith(QLatin1Char('k'), Qt::CaseInsensitive))
        unit = 1024;
    else if (digits.endsWith(QLatin1Char('m'), Qt::CaseInsensitive))
        unit = 1024 * 1024;
    if (unit != 1)
        digits.chop(1);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // The bound of 2^40 keeps the product below in range: times 1024 * 1024 it is at most 2^60,
    // which fits 64 bits.
    if (!ok || n < 0 || n > (qint64(1) << 40))
        return std::nullopt;
    // Adding 1023 rounds up, so a small rate does not turn into 0, which stands for no limit: 1
    // byte gives 1, 1025 bytes give 2, "2M" gives 2048, and only 0 gives 0.
    const qint64 kib = (n * unit + 1023) / 1024;
    // The setting is an int, and a large number with "M" can exceed it even after the division.
    if (kib > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(kib);
}

constexpr SettingPage kStahovani = SettingPage::Stahovani;
constexpr SettingPage kServer = SettingPage::Server;
constexpr const char* kNoLimit = "bez omezení";

// The order matters. A row's index is its bit in SettingOverrides, and pause_max must directly
// follow pause_min because sameLine puts it beside the row before. A row without a fourth part
// (referer_text, probe_gap, pause_max) has no command-line option of its own. Where a switch such
// as no-prefetch ends in true, it turns the setting off, which is why these settings default to
// true.
constexpr SettingRow kRows[] = {
    {"parallel", number(&Nastaveni::parallel, 1, kParallelRange),
     {.page = kStahovani, .label = "Stahovat současně:"},
     {"parallel", 'j', "N", "stahovat N obrázků najednou, 1 až 8"}},
    {"on_error", choice<&Nastaveni::on_error>(Nastaveni::PriChybe::Ukoncit, kOnError),
     {.page = kStahovani, .label = "Když obrázek nejde stáhnout:"},
     {"on-error", 0, "stop|skip", "při chybě skončit, nebo obrázek přeskočit"}},
    {"retries", number(&Nastaveni::retries, 2, kRetriesRange), {.page = kStahovani, .label = "Počet opakování:"},
     {"retries", 0, "N", "počet dalších pokusů, 0 až 10"}},
    {"referer", choice<&Nastaveni::referer>(Nastaveni::Referer::Zadny, kReferer, &Nastaveni::referer_text),
     {.page = kStahovani, .label = "Odesílat Referer:"},
     {"referer", 0, "none|folder|ADRESA", "hlavička Referer"}},
    {"referer_text", text(&Nastaveni::referer_text), {.page = kStahovani, .label = "", .width = 260}},
    {"probe_gap", number(&Nastaveni::probe_gap, 3, kProbeGapRange),
     {.page = kStahovani, .label = "Mezera v číslování při hledání konce:"}},
    {"skip_existing", flag(&Nastaveni::skip_existing, false),
     {.page = kStahovani, .label = "Přeskočit obrázky, které už ve složce jsou"},
     {"skip-existing", 0, "", "přeskočit obrázky, které už ve složce jsou"}},
    {"prefetch", flag(&Nastaveni::prefetch, true), {.page = kStahovani, .label = "Žádat o další obrázek předem"},
     {"no-prefetch", 0, "", "nežádat o další obrázek předem", true}},
    {"history", flag(&Nastaveni::history, true),
     {.page = kStahovani, .label = "Pamatovat si stažené série (Historie sérií)"},
     {"no-history", 0, "", "nezapisovat úlohu do historie sérií", true}},
    {"refetch_deleted", flag(&Nastaveni::refetch_deleted, false),
     {.page = kStahovani,
      .label = "Stáhnout nové: stáhnout znovu i smazané obrázky",
      .button = SettingButton::ClearHistory},
     {"refetch-deleted", 0, "", "s --new stáhnout znovu i smazané obrázky"}},
    {"placeholders", flag(&Nastaveni::placeholders, true),
     {.page = kStahovani, .label = "Neukládat zástupné obrázky za chybějící čísla"},
     {"keep-copies", 0, "", "ukládat i zástupné obrázky a kopie za chybějící\nčísla (pravidla zástupných obrázků vypnuta)", true}},
    {"server_time", flag(&Nastaveni::server_time, true),
     {.page = kStahovani, .label = "Nastavit souborům čas změny podle serveru"},
     {"no-server-time", 0, "", "nenastavovat souborům čas změny podle serveru", true}},

    {"user_agent", text(&Nastaveni::user_agent, kAgent, TextShape::Offered, kBrowsers),
     {.page = kServer, .label = "Identifikace programu (User-Agent):", .width = 300},
     {"user-agent", 0, "TEXT", "identifikace programu, hlavička User-Agent"}},
    {"cookies_file", text(&Nastaveni::cookies_file, "", TextShape::FileName),
     {.page = kServer, .label = "Soubor cookies:", .width = 220, .button = SettingButton::ChooseCookies},
     {"cookies", 0, "SOUBOR", "cookies ze souboru ve formátu Netscape (cookies.txt)"}},
    {"headers", text(&Nastaveni::headers, "", TextShape::Lines, {}, header_error),
     {.page = kServer, .label = "Další hlavičky:", .width = 300},
     {"header", 0, "'NÁZEV: HODNOTA'", "další hlavička požadavku; lze zadat vícekrát"}},
    {"pause_min", seconds(&Nastaveni::pause_min, 0, kNejdelsiPauza),
     {.page = kServer, .label = "Pauza mezi obrázky (s):"},
     {"wait", 0, "MIN[-MAX]", "pauza mezi obrázky v sekundách, s MAX náhodná\nod MIN do MAX"}},
    {"pause_max", seconds(&Nastaveni::pause_max, 0, kNejdelsiPauza, &Nastaveni::pause_min),
     {.page = kServer, .label = "až", .sameLine = true}},
    {"max_per_server", number(&Nastaveni::max_per_server, 0, kMaxPerServerRange),
     {.page = kServer, .label = "Nejvýš spojení na server:", .zeroText = kNoLimit},
     {"max-per-server", 0, "N", "nejvýš N spojení na jeden server, 0 až 8"}},
    {"max_speed", number(&Nastaveni::max_speed, 0, kMaxSpeedRange),
     {.page = kServer, .label = "Omezit rychlost na (KiB/s):", .step = 64, .zeroText = kNoLimit},
     {"limit-rate", 0, "RYCHLOST", "omezit rychlost na RYCHLOST bajtů za sekundu, s k\nnebo M v KiB/s či MiB/s",
      false, read_rate, "rychlost v bajtech za sekundu, například 500k nebo 2M"}},
};

// What no row may get wrong: a default of the field's own kind (a choice's
// an index), and in its range.
constexpr bool sound(const SettingRow& row)
{
    const SettingValue& v = row.value;
    // Choices come first because their field and default differ in kind by design: the field is a
    // ChoiceField, the default an int index. The index comparison below would reject each of them.
    if (std::holds_alternative<ChoiceField>(v.field))
        return std::holds_alternative<int>(v.fallback) && std::get<int>(v.fallback) >= 0
            && std::get<int>(v.fallback) < int(v.choices.size());
    // Works because SettingField and SettingDefault list int, bool, double and text in the same
    // order. Changing the order of one variant alone would break the comparison.
    if (v.field.index() != v.fallback.index())
        return false;
    if (std::holds_alternative<int>(v.fallback))
        return v.range.min <= std::get<int>(v.fallback) && std::get<int>(v.fallback) <= v.range.max;
    if (std::holds_alternative<double>(v.fallback))
        return 0 <= std::get<double>(v.fallback) && std::get<double>(v.fallback) <= v.most;
    // Flags and texts have no range, so matching kinds are enough.
    return true;
}

// Being constexpr, the loop runs in the compiler, and a wrong default never reaches a running
// program.
constexpr bool all_sound()
{
    for (const SettingRow& row : kRows)
        if (!sound(row))
            return false;
    return true;
}
static_assert(all_sound());
// SettingOverrides keeps a bit a row.
static_assert(std::size(kRows) <= 64);

} // namespace

QString vychozi_agent()
{
    return QString::fromLatin1(kAgent);
}

QString setting_page_title(SettingPage page)
{
    // Any page other than Stahovani gets the title "Server", so a further page needs a branch of
    // its own here.
    return page == SettingPage::Stahovani ? QStringLiteral("Stahování") : QStringLiteral("Server");
}

std::span<const SettingRow> settings_table()
{
    // The span refers to the constant array itself, so it stays valid for the whole run. The array
    // is initialized at compile time, so even a Nastaveni constructed before main finds its
    // defaults.
    return kRows;
}
