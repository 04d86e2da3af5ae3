#include "job/download_job.h"

#include "job/address_checks.h"
#include "job/folders.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Images asked for ahead of the one a row shows, one at a time.
constexpr qint64 kPredem = 8;

// Extensions a reply's Content-Type may give a name that has none.
const QStringList kPriponyTypu = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".gif"),
                                  QStringLiteral(".webp"), QStringLiteral(".bmp")};

struct Hotovy {
    QString cesta;
    qint64 velikost = 0;
};

// A file of that path that is there and not empty; a name whose extension
// comes with the reply may have any of the reply's extensions.
std::optional<Hotovy> hotovy_soubor(const QString& cesta, bool pripona_z_typu)
{
    QStringList kandidati{cesta};
    if (pripona_z_typu)
        for (const QString& p : kPriponyTypu)
            kandidati << cesta + p;
    for (const QString& c : kandidati) {
        const QFileInfo f(c);
        if (f.isFile() && f.size() > 0)
            return Hotovy{c, f.size()};
    }
    return std::nullopt;
}

} // namespace

DownloadJob::DownloadJob(JobView& v, JobFetcher& f, JobTimers& t) : view(v), fetcher(f), timers(t) {}

void DownloadJob::reset()
{
    stav.prvni_cislo = -1;
    stav.posledni_cislo = -1;
    stav.stahovani_bezi = false;
    stav.zastavit = false;
    stav.soubor_rozpracovan = false;
}

bool DownloadJob::parse_adresu(const QString& typed, qint64& cislo, int& delka, std::optional<QString>& chyba)
{
    const QString text = ocistena_adresa(typed);
    if (!ma_priponu(text))
        return false;
    const QString c = cislo_pred_priponou(text);
    if (c.isEmpty())
        return false;
    const auto v = cislo_z_textu(c);
    if (!v) {
        chyba = chyba_prevodu(c);
        return false;
    }
    cislo = *v;
    delka = int(c.size());
    return true;
}

std::optional<QString> DownloadJob::adresa1Change(const QString& text)
{
    std::optional<QString> chyba;
    parse_adresu(text, stav.prvni_cislo, stav.delka_prvniho, chyba);
    return chyba;
}

std::optional<QString> DownloadJob::adresa2Change(const QString& text)
{
    std::optional<QString> chyba;
    parse_adresu(text, stav.posledni_cislo, stav.delka_posledniho, chyba);
    return chyba;
}

std::variant<std::optional<SerieKdekoli>, QString> DownloadJob::zkontroluj(const VstupyOkna& v) const
{
    std::optional<SerieKdekoli> kdekoli;
    if (v.adresa1.isEmpty() || v.adresa2.isEmpty())
        return QStringLiteral("Nejsou vyplněny obě adresy.");
    // Equal addresses never make a series anywhere, so "Adresy jsou stejné."
    // stands among the faults below, after the first address's own.
    if (auto adresy = addressFault(v.adresa1, v.adresa2, stav.prvni_cislo != -1, stav.posledni_cislo != -1)) {
        // Galleries that number their images elsewhere in the address.
        if (neni_htm(v.adresa1))
            kdekoli = serie_kdekoli(v.adresa1, v.adresa2);
        if (!kdekoli)
            return *adresy;
    }
    if (v.kam_ulozit.isEmpty())
        return QStringLiteral("Není zadáno umístění, kam budou obrázky staženy.");
    // A number typed in several places (…/001/img001.jpg): each of them changes,
    // or the series is not clear; never only the last one.
    SerieDvouAdres d = serie_dvou_adres(v.adresa1, v.adresa2);
    if (!d.chyba.isEmpty())
        return d.chyba;
    if (d.serie && !d.serie->dalsi.empty())
        kdekoli = std::move(d.serie);
    return kdekoli;
}

std::optional<QString> DownloadJob::stahnout_nove(const VstupyOkna& vstupy, const Nastaveni& nastaveni, UpdateRun run)
{
    if (stav.stahovani_bezi || run.numbers.empty())
        return std::nullopt;
    return spust_ulohu(vstupy, nastaveni, std::move(run));
}

std::optional<QString> DownloadJob::stahnout_obrazkyClick(const VstupyOkna& vstupy, const Nastaveni& nastaveni)
{
    if (stav.stahovani_bezi) {
        zastav();
        return std::nullopt;
    }
    return spust_ulohu(vstupy, nastaveni, std::nullopt);
}

std::optional<QString> DownloadJob::spust_ulohu(const VstupyOkna& vstupy, const Nastaveni& nastaveni,
                                                std::optional<UpdateRun> run)
{
    // The numbers as the fields' change handlers read them; a front end
    // without fields has had no change to report.
    adresa1Change(vstupy.adresa1);
    adresa2Change(vstupy.adresa2);
    stav.nazev = vstupy.nazev_souboru;
    VstupyOkna v = vstupy;
    v.adresa1 = ocistena_adresa(v.adresa1);
    v.adresa2 = ocistena_adresa(v.adresa2);
    // Emptied first: the listing's reset must not find the last job's files.
    m_vysledky.reset();
    for (JobObserver* o : m_observers)
        o->jobCleared();
    stav.aktualni_cislo = stav.prvni_cislo;
    stav.radek = 1;

    auto zkouska = zkontroluj(v);
    if (const QString* chyba = std::get_if<QString>(&zkouska)) {
        view.chyba_vstupu(*chyba);
        return std::nullopt;
    }
    if (auto chyba = nastav_serii(v, std::move(run), std::get<0>(std::move(zkouska))))
        return chyba;

    // Before anything is locked: a folder that cannot be made leaves the window idle.
    if (view.cela_cesta()) {
        if (const auto f = vytvor_cestu(v.kam_ulozit))
            return view.slozka_nelze(f->err, f->slozka);
    } else if (const auto err = vytvor_slozku(v.kam_ulozit)) {
        return view.slozka_nelze(*err, v.kam_ulozit);
    }
    fetcher.uklid(v.kam_ulozit);

    m_nastaveni = nastaveni;
    // An update is left to run unwatched: a number that fails does not keep
    // the rest of the series from coming; its sentence names what failed.
    if (m_aktualizace)
        m_nastaveni.on_error = Nastaveni::PriChybe::Preskocit;
    if (auto chyba = fetcher.zacni(m_nastaveni))
        return chyba;
    zacni_ulohu(v);
    priprav_dalsi();
    if (m_vysledky.ended() == stav.pocet)
        return konec_ulohy();
    return spust_pripravene();
}

std::optional<QString> DownloadJob::nastav_serii(const VstupyOkna& v, std::optional<UpdateRun> run,
                                                 std::optional<SerieKdekoli> kdekoli)
{
    const qint64 a = kdekoli ? kdekoli->prvni : stav.prvni_cislo;
    const qint64 b = kdekoli ? kdekoli->posledni : stav.posledni_cislo;
    stav.smer = b >= a ? 1 : 0;
    stav.pocet = b > a ? b - a + 1 : a > b ? a - b + 1 : 1;
    stav.aktualni_cislo = a;
    const auto citac = cislo_z_textu(v.pocitat_obrazky_od);
    if (!citac)
        return chyba_prevodu(v.pocitat_obrazky_od);
    stav.citac = *citac;
    if (!kdekoli) {
        stav.pripona = pripona_adresy(v.adresa1);
        stav.zaklad_adresy = zaklad_adresy(v.adresa1);
        stav.sirka_cisla = stav.delka_prvniho;
    }
    m_plan = JobPlan{};
    m_plan.slozka = v.kam_ulozit;
    m_plan.nazev = stav.nazev;
    m_plan.prvni_adresa = v.adresa1;
    m_plan.sirka = v.delka_cisla;
    m_plan.citac0 = *citac;
    m_plan.prvni = a;
    m_plan.sestupne = stav.smer != 1;
    m_plan.citac_je_cislo = v.citac_je_cislo;
    m_plan.adresy = {stav.zaklad_adresy, stav.pripona, stav.sirka_cisla, stav.delka_prvniho, stav.delka_posledniho};
    m_plan.kdekoli = std::move(kdekoli);
    m_aktualizace = std::move(run);
    m_selhala.clear();
    m_mezery = 0;
    if (m_aktualizace) {
        m_plan.jen_cisla = m_aktualizace->numbers;
        stav.pocet = qint64(m_aktualizace->numbers.size());
    }
    m_plan.pocet = stav.pocet;
    return std::nullopt;
}

void DownloadJob::zacni_ulohu(const VstupyOkna& v)
{
    m_sloty.assign(size_t(kParallelRange.clamp(m_nastaveni.parallel)), std::nullopt);
    m_pauzy.sloty.assign(m_sloty.size(), {});
    m_pripravene.clear();
    m_dalsi = 1;
    m_konci.reset();
    m_predem_do = 0;

    view.uloha_zacala();
    JobStart start;
    start.count = stav.pocet;
    const auto shape = seriesShape(v, m_plan.kdekoli);
    const auto key = seriesKey(v.adresa1, v.adresa2, v.kam_ulozit, v.nazev_souboru);
    // The history's shape has a counter that runs up only: names that go down
    // with a descending series are not a run an update could follow.
    const bool counter_down = m_plan.citac_je_cislo && m_plan.sestupne;
    if (key && std::holds_alternative<SeriesShape>(shape) && !counter_down)
        start.run = SeriesRun{*key, v.adresa1, v.adresa2, std::get<SeriesShape>(shape)};
    for (JobObserver* o : m_observers)
        o->jobStarted(start);
    view.zamknout_vstupy(true);
    stav.stahovani_bezi = true;
    stav.zastavit = false;
    stav.celkem_bajtu = 0;
    stav.posledni_velikost = 0;
}

void DownloadJob::oznam(const ImageEvent& e)
{
    for (JobObserver* o : m_observers)
        o->imageChanged(e);
}

ImageEvent DownloadJob::udalost(const JobRow& r, ImageStatus status) const
{
    ImageEvent e;
    e.row = r.radek;
    e.number = r.cislo;
    e.status = status;
    e.file = m_plan.path(r);
    return e;
}

ImageEvent DownloadJob::udalost(const Bezici& b, ImageStatus status)
{
    ImageEvent e;
    e.row = b.radek.radek;
    e.number = b.radek.cislo;
    e.status = status;
    e.file = b.soubor;
    return e;
}

bool DownloadJob::uz_je_tam(const JobRow& r)
{
    const auto h = hotovy_soubor(m_plan.path(r), m_plan.extensionFromType());
    if (!h)
        return false;
    m_vysledky.saved(r.radek, h->cesta, true, 0);
    m_vysledky.numberSaved(r.cislo, h->cesta);
    ImageEvent e = udalost(r, ImageStatus::AlreadyThere);
    e.file = h->cesta;
    e.bytes = e.total = h->velikost;
    oznam(e);
    return true;
}

void DownloadJob::priprav_dalsi()
{
    qint64 bezi = 0;
    for (const auto& s : m_sloty)
        bezi += s.has_value();
    while (m_dalsi <= stav.pocet && qint64(m_pripravene.size()) + bezi < qint64(m_sloty.size())) {
        const JobRow r = m_plan.row(m_dalsi++);
        stav.radek = r.radek;
        stav.aktualni_cislo = r.cislo;
        stav.citac = r.citac;
        if (m_nastaveni.skip_existing && uz_je_tam(r))
            continue;
        // The name once: the event's path is made from it.
        ImageEvent e;
        e.row = r.radek;
        e.number = r.cislo;
        e.status = ImageStatus::Queued;
        e.file = cesta_souboru(m_plan.slozka, m_plan.name(r));
        oznam(e);
        m_pripravene.push_back(r);
    }
}

DownloadJob::Bezici* DownloadJob::bezici(int slot)
{
    // An event of a transfer the job no longer waits for (cancelled) is nobody's.
    if (slot < 0 || size_t(slot) >= m_sloty.size() || !m_sloty[size_t(slot)])
        return nullptr;
    return &*m_sloty[size_t(slot)];
}

int DownloadJob::volny_slot() const
{
    // A slot whose pause has just ended takes the row that waited for it.
    for (size_t i = 0; i < m_sloty.size() && i < m_pauzy.sloty.size(); ++i)
        if (!m_sloty[i] && m_pauzy.sloty[i].hotova)
            return int(i);
    for (size_t i = 0; i < m_sloty.size(); ++i)
        if (!m_sloty[i])
            return int(i);
    return -1;
}

std::optional<QString> DownloadJob::spust_pripravene()
{
    while (!m_pripravene.empty() && stav.stahovani_bezi) {
        const int slot = volny_slot();
        if (slot < 0)
            break;
        const JobRow r = m_pripravene.front();
        m_pripravene.erase(m_pripravene.begin());
        if (auto chyba = spust(slot, r))
            return chyba;
    }
    return std::nullopt;
}

std::optional<QString> DownloadJob::spust(int slot, const JobRow& r)
{
    const Pozadavek p = pozadavek(r);
    m_sloty[size_t(slot)] = Bezici{r, 0, 0, false, p.soubor};
    if (m_nastaveni.placeholders)
        m_sloty[size_t(slot)]->byl_tam = hotovy_soubor(p.soubor, p.pripona_z_typu).has_value();
    if (zacni_pauzu(slot, r))
        return std::nullopt;
    try {
        fetcher.spust(slot, p);
    } catch (const std::exception& e) {
        // No transfer can start: the job ends here, its rows as they are.
        m_sloty[size_t(slot)].reset();
        oznam(udalost(r, ImageStatus::Failed));
        zastav_vse();
        stav.stahovani_bezi = false;
        konec(JobOutcome::End::NotStarted);
        view.zamknout_vstupy(false);
        return QString::fromUtf8(e.what());
    }
    if (m_nastaveni.prefetch && !soubezne())
        pozadej_predem(slot, r.radek);
    return std::nullopt;
}

Pozadavek DownloadJob::pozadavek(const JobRow& r) const
{
    Pozadavek p;
    p.url = m_plan.address(r);
    p.soubor = m_plan.path(r);
    p.referer = referer_pro(m_nastaveni, p.url);
    p.pripona_z_typu = m_plan.extensionFromType();
    p.misto = r.radek;
    p.cislo = r.cislo;
    return p;
}

void DownloadJob::pozadej_predem(int slot, qint64 radek)
{
    // A row is only filled in when the one before it completes; its transfer
    // need not wait for that, nor for the window. A few are asked for, so
    // that the transfers go on while the window is busy; they run one at a
    // time all the same, the next a round trip before the current one ends.
    // One already in the folder is not asked for, nor any when a pause is to
    // come between images.
    if (m_nastaveni.pause_max > 0)
        return;
    m_predem_do = std::max(m_predem_do, radek);
    while (m_predem_do < stav.pocet && m_predem_do < radek + kPredem) {
        const Pozadavek p = pozadavek(m_plan.row(++m_predem_do));
        if (m_nastaveni.skip_existing && hotovy_soubor(p.soubor, p.pripona_z_typu))
            continue;
        fetcher.predem(slot, p);
    }
}

std::optional<QString> DownloadJob::Timer1Timer()
{
    return spust_pripravene();
}

bool DownloadJob::nic_nebezi() const
{
    return std::none_of(m_sloty.begin(), m_sloty.end(), [](const auto& s) { return s.has_value(); });
}

std::optional<QString> DownloadJob::dokonceni()
{
    if (m_konci)
        return nic_nebezi() ? konec_s_chybou() : std::nullopt;
    ukaz_prubeh(false);
    if (m_vysledky.ended() >= stav.pocet)
        return konec_ulohy();
    priprav_dalsi();
    if (m_vysledky.ended() >= stav.pocet)
        return konec_ulohy();
    if (!m_pripravene.empty())
        timers.spust_casovac();
    return std::nullopt;
}
