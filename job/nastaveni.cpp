#include "job/nastaveni.h"

#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

const std::array<std::pair<Nastaveni::PriChybe, QLatin1String>, 2> kPriChybe{{
    {Nastaveni::PriChybe::Ukoncit, QLatin1String("stop")},
    {Nastaveni::PriChybe::Preskocit, QLatin1String("skip")},
}};

const std::array<std::pair<Nastaveni::Referer, QLatin1String>, 3> kReferer{{
    {Nastaveni::Referer::Zadny, QLatin1String("none")},
    {Nastaveni::Referer::Slozka, QLatin1String("folder")},
    {Nastaveni::Referer::Vlastni, QLatin1String("custom")},
}};

int cislo(const QSettings& s, const QString& klic, int vychozi, SettingRange rozsah)
{
    bool ok = false;
    const int v = s.value(klic).toString().trimmed().toInt(&ok);
    return ok && v >= rozsah.min && v <= rozsah.max ? v : vychozi;
}

template <typename E, size_t N>
E volba(const QSettings& s, const QString& klic, E vychozi, const std::array<std::pair<E, QLatin1String>, N>& nazvy)
{
    const QString text = s.value(klic).toString();
    for (const auto& [hodnota, nazev] : nazvy) {
        if (text == nazev)
            return hodnota;
    }
    return vychozi;
}

template <typename E, size_t N>
QString nazev(E hodnota, const std::array<std::pair<E, QLatin1String>, N>& nazvy)
{
    for (const auto& [h, n] : nazvy) {
        if (h == hodnota)
            return n;
    }
    return nazvy.front().second;
}

bool ano_ne(const QSettings& s, const QString& klic, bool vychozi)
{
    // QVariant's own conversion reads any text but "false" and "0" as true.
    const QString text = s.value(klic).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return vychozi;
}

// Seconds in tenths, as the dialog edits them.
double sekundy(const QSettings& s, const QString& klic, double vychozi, double od, double po)
{
    bool ok = false;
    const double v = s.value(klic).toString().trimmed().toDouble(&ok);
    return ok && v >= od && v <= po ? std::round(v * 10) / 10 : vychozi;
}

} // namespace

QString referer_pro(const Nastaveni& n, const QString& url)
{
    switch (n.referer) {
    case Nastaveni::Referer::Slozka:
        return url.left(url.lastIndexOf(QLatin1Char('/')) + 1);
    case Nastaveni::Referer::Vlastni:
        return n.referer_text;
    case Nastaveni::Referer::Zadny:
        break;
    }
    return {};
}

QString vychozi_agent()
{
    return QStringLiteral("Pixlovec/" PIXLOVEC_VERSION);
}

Nastaveni nacti_nastaveni(const QSettings& s)
{
    const Nastaveni v;
    Nastaveni n;
    n.parallel = cislo(s, QStringLiteral("parallel"), v.parallel, kParallelRange);
    n.on_error = volba(s, QStringLiteral("on_error"), v.on_error, kPriChybe);
    n.retries = cislo(s, QStringLiteral("retries"), v.retries, kRetriesRange);
    n.referer = volba(s, QStringLiteral("referer"), v.referer, kReferer);
    n.referer_text = s.value(QStringLiteral("referer_text"), v.referer_text).toString();
    n.skip_existing = ano_ne(s, QStringLiteral("skip_existing"), v.skip_existing);
    n.prefetch = ano_ne(s, QStringLiteral("prefetch"), v.prefetch);
    n.probe_gap = cislo(s, QStringLiteral("probe_gap"), v.probe_gap, kProbeGapRange);
    n.history = ano_ne(s, QStringLiteral("history"), v.history);
    n.refetch_deleted = ano_ne(s, QStringLiteral("refetch_deleted"), v.refetch_deleted);
    n.placeholders = ano_ne(s, QStringLiteral("placeholders"), v.placeholders);
    n.server_time = ano_ne(s, QStringLiteral("server_time"), v.server_time);
    n.user_agent = s.value(QStringLiteral("user_agent"), v.user_agent).toString();
    n.cookies_file = s.value(QStringLiteral("cookies_file"), v.cookies_file).toString();
    n.headers = s.value(QStringLiteral("headers"), v.headers).toString();
    n.pause_min = sekundy(s, QStringLiteral("pause_min"), v.pause_min, 0, kNejdelsiPauza);
    // A maximum below the minimum would make no range: it falls back to the minimum.
    n.pause_max = sekundy(s, QStringLiteral("pause_max"), n.pause_min, n.pause_min, kNejdelsiPauza);
    n.max_per_server = cislo(s, QStringLiteral("max_per_server"), v.max_per_server, kMaxPerServerRange);
    n.max_speed = cislo(s, QStringLiteral("max_speed"), v.max_speed, kMaxSpeedRange);
    return n;
}

void uloz_nastaveni(QSettings& s, const Nastaveni& n)
{
    s.setValue(QStringLiteral("parallel"), n.parallel);
    s.setValue(QStringLiteral("on_error"), nazev(n.on_error, kPriChybe));
    s.setValue(QStringLiteral("retries"), n.retries);
    s.setValue(QStringLiteral("referer"), nazev(n.referer, kReferer));
    s.setValue(QStringLiteral("referer_text"), n.referer_text);
    s.setValue(QStringLiteral("skip_existing"), n.skip_existing);
    s.setValue(QStringLiteral("prefetch"), n.prefetch);
    s.setValue(QStringLiteral("probe_gap"), n.probe_gap);
    s.setValue(QStringLiteral("history"), n.history);
    s.setValue(QStringLiteral("refetch_deleted"), n.refetch_deleted);
    s.setValue(QStringLiteral("placeholders"), n.placeholders);
    s.setValue(QStringLiteral("server_time"), n.server_time);
    s.setValue(QStringLiteral("user_agent"), n.user_agent);
    s.setValue(QStringLiteral("cookies_file"), n.cookies_file);
    s.setValue(QStringLiteral("headers"), n.headers);
    s.setValue(QStringLiteral("pause_min"), n.pause_min);
    s.setValue(QStringLiteral("pause_max"), n.pause_max);
    s.setValue(QStringLiteral("max_per_server"), n.max_per_server);
    s.setValue(QStringLiteral("max_speed"), n.max_speed);
}

PosledniVstupy nacti_posledni_vstupy(const QSettings& s)
{
    PosledniVstupy v;
    v.kam_ulozit = s.value(QStringLiteral("last_folder")).toString();
    v.nazev_souboru = s.value(QStringLiteral("last_name")).toString();
    v.delka_cisla = cislo(s, QStringLiteral("last_width"), 1, {1, 9});
    const QString od = s.value(QStringLiteral("last_counter")).toString();
    const bool cislice = !od.isEmpty() && od.size() <= 10
        && std::all_of(od.begin(), od.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    v.pocitat_obrazky_od = cislice ? od : QString();
    return v;
}

void uloz_posledni_vstupy(QSettings& s, const PosledniVstupy& v)
{
    s.setValue(QStringLiteral("last_folder"), v.kam_ulozit);
    s.setValue(QStringLiteral("last_name"), v.nazev_souboru);
    s.setValue(QStringLiteral("last_width"), v.delka_cisla);
    s.setValue(QStringLiteral("last_counter"), v.pocitat_obrazky_od);
}
