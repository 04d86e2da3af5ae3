#include "job/download_job.h"

#include "job/address_checks.h"
#include "job/folders.h"
#include "job/pauza.h"
#include "job/souhrn.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString kStahujeSe = QStringLiteral("Stahuje se");
const QString kZastaveno = QStringLiteral("Zastaveno");
const QString kNelze = QStringLiteral("Nelze stáhnout");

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

std::optional<QString> DownloadJob::zkontroluj(const VstupyOkna& v)
{
    m_kdekoli.reset();
    if (v.adresa1.isEmpty() || v.adresa2.isEmpty())
        return QStringLiteral("Nejsou vyplněny obě adresy.");
    // Equal addresses never make a series anywhere, so "Adresy jsou stejné."
    // stands among the faults below, after the first address's own.
    if (auto adresy = addressFault(v.adresa1, v.adresa2, stav.prvni_cislo != -1, stav.posledni_cislo != -1)) {
        // Galleries that number their images elsewhere in the address.
        if (neni_htm(v.adresa1))
            m_kdekoli = serie_kdekoli(v.adresa1, v.adresa2);
        if (!m_kdekoli)
            return adresy;
    }
    if (v.kam_ulozit.isEmpty())
        return QStringLiteral("Není zadáno umístění, kam budou obrázky staženy.");
    // A number typed in several places (…/001/img001.jpg): each of them changes,
    // or the series is not clear; never only the last one.
    SerieDvouAdres d = serie_dvou_adres(v.adresa1, v.adresa2);
    if (!d.chyba.isEmpty())
        return d.chyba;
    if (d.serie && !d.serie->dalsi.empty())
        m_kdekoli = std::move(d.serie);
    return std::nullopt;
}

DownloadJob::Radek DownloadJob::radek_c(qint64 radek) const
{
    const qint64 od = m_kdekoli ? m_kdekoli->prvni : stav.prvni_cislo;
    const qint64 smer = stav.smer == 1 ? 1 : -1;
    if (m_aktualizace) {
        // The row's number is the one asked for; its name follows its place in the series.
        const qint64 cislo = m_aktualizace->numbers[size_t(radek - 1)];
        return {radek, cislo, m_citac0 + (cislo - od) * smer};
    }
    return {radek, od + (radek - 1) * smer, m_citac0 + (radek - 1)};
}

QString DownloadJob::adresa_radku(const Radek& r) const
{
    if (r.radek == 1 && !m_aktualizace)
        return m_prvni_adresa;
    if (m_kdekoli)
        return adresa_kdekoli(*m_kdekoli, r.cislo);
    return adresa_obrazku({stav.zaklad_adresy, stav.pripona, stav.sirka_cisla, stav.delka_prvniho,
                           stav.delka_posledniho},
                          r.cislo);
}

QString DownloadJob::jmeno_radku(const Radek& r) const
{
    return nazev_obrazku(stav.nazev, r.citac, m_sirka, m_kdekoli ? m_kdekoli->pripona : stav.pripona);
}

std::optional<QString> DownloadJob::stahnout_nove(const VstupyOkna& vstupy, const Nastaveni& nastaveni, UpdateRun run)
{
    if (stav.stahovani_bezi || run.numbers.empty())
        return std::nullopt;
    m_aktualizace = std::move(run);
    return spust_ulohu(vstupy, nastaveni);
}

std::optional<QString> DownloadJob::stahnout_obrazkyClick(const VstupyOkna& vstupy, const Nastaveni& nastaveni)
{
    if (stav.stahovani_bezi) {
        zastav();
        return std::nullopt;
    }
    m_aktualizace.reset();
    return spust_ulohu(vstupy, nastaveni);
}

std::optional<QString> DownloadJob::spust_ulohu(const VstupyOkna& vstupy, const Nastaveni& nastaveni)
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
    m_ulozene.clear();
    view.vymaz_vypis();
    stav.aktualni_cislo = stav.prvni_cislo;
    stav.radek = 1;

    if (auto chyba = zkontroluj(v)) {
        view.chyba_vstupu(*chyba);
        return std::nullopt;
    }
    if (auto chyba = nastav_serii(v))
        return chyba;
    if (m_aktualizace)
        stav.pocet = qint64(m_aktualizace->numbers.size());

    // Before anything is locked: a folder that cannot be made leaves the window idle.
    if (auto chyba = vytvor_slozku(v.kam_ulozit))
        return chyba;
    fetcher.uklid(v.kam_ulozit);

    m_nastaveni = nastaveni;
    if (auto chyba = fetcher.zacni(m_nastaveni))
        return chyba;
    zacni_ulohu(v);
    priprav_dalsi();
    if (m_hotovo == stav.pocet)
        return konec_ulohy();
    return spust_pripravene();
}

std::optional<QString> DownloadJob::nastav_serii(const VstupyOkna& v)
{
    const qint64 a = m_kdekoli ? m_kdekoli->prvni : stav.prvni_cislo;
    const qint64 b = m_kdekoli ? m_kdekoli->posledni : stav.posledni_cislo;
    if (b > a) {
        stav.smer = 1;
        stav.pocet = b - a + 1;
    } else if (a > b) {
        stav.smer = 0;
        stav.pocet = a - b + 1;
    } else {
        stav.pocet = 1;
    }
    stav.aktualni_cislo = a;
    const auto citac = cislo_z_textu(v.pocitat_obrazky_od);
    if (!citac)
        return chyba_prevodu(v.pocitat_obrazky_od);
    stav.citac = *citac;
    m_citac0 = *citac;
    if (!m_kdekoli) {
        stav.pripona = pripona_adresy(v.adresa1);
        stav.zaklad_adresy = zaklad_adresy(v.adresa1);
        stav.sirka_cisla = stav.delka_prvniho;
    }
    return std::nullopt;
}

void DownloadJob::zacni_ulohu(const VstupyOkna& v)
{
    m_slozka = v.kam_ulozit;
    m_prvni_adresa = v.adresa1;
    m_sirka = v.delka_cisla;
    m_sloty.assign(size_t(kParallelRange.clamp(m_nastaveni.parallel)), std::nullopt);
    m_pauzy.assign(m_sloty.size(), {});
    m_pripravene.clear();
    m_dalsi = 1;
    m_hotovo = m_ulozeno = m_selhalo = m_prijato_hotovych = m_kopie = 0;
    m_selhani.clear();
    m_konci.reset();
    m_predem_do = 0;

    view.uloha_zacala();
    if (m_recorder) {
        SeriesShape shape;
        shape.firstNumber = m_kdekoli ? m_kdekoli->prvni : stav.prvni_cislo;
        shape.counterStart = m_citac0;
        shape.width = m_sirka;
        shape.descending = stav.smer != 1;
        if (auto key = seriesKey(v.adresa1, v.adresa2, v.kam_ulozit, v.nazev_souboru))
            m_recorder->jobStarted({*key, v.adresa1, v.adresa2, shape});
    }
    view.zamknout_vstupy(true);
    stav.stahovani_bezi = true;
    stav.zastavit = false;
    stav.celkem_bajtu = 0;
    stav.posledni_velikost = 0;
}

void DownloadJob::priprav_dalsi()
{
    qint64 bezi = 0;
    for (const auto& s : m_sloty)
        bezi += s.has_value();
    while (m_dalsi <= stav.pocet && qint64(m_pripravene.size()) + bezi < qint64(m_sloty.size())) {
        const Radek r = radek_c(m_dalsi++);
        stav.radek = r.radek;
        stav.aktualni_cislo = r.cislo;
        stav.citac = r.citac;
        if (view.pocet_radku() < r.radek + 1)
            view.pridej_radek();
        const QString jmeno = jmeno_radku(r);
        if (m_nastaveni.skip_existing) {
            if (const auto h = hotovy_soubor(cesta_souboru(m_slozka, jmeno), pripona_z_typu())) {
                view.nastav_bunku(r.radek, 0, QFileInfo(h->cesta).fileName());
                view.nastav_bunku(r.radek, 1, QStringLiteral("Již staženo"));
                view.nastav_bunku(r.radek, 2, cislo_s_mezerami(h->velikost));
                view.nastav_bunku(r.radek, 3, QStringLiteral("100"));
                m_ulozene[r.radek] = h->cesta;
                zaznamenej(r, ImageState::Saved, h->cesta, h->velikost, {});
                ++m_hotovo;
                ++m_ulozeno;
                continue;
            }
        }
        view.nastav_info2(QStringLiteral("Stahuje se obrázek %1 z %2").arg(r.radek).arg(stav.pocet));
        view.nastav_bunku(r.radek, 0, jmeno);
        view.nastav_bunku(r.radek, 1, kStahujeSe);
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
    for (size_t i = 0; i < m_sloty.size() && i < m_pauzy.size(); ++i)
        if (!m_sloty[i] && m_pauzy[i].hotova)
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
        const Radek r = m_pripravene.front();
        m_pripravene.erase(m_pripravene.begin());
        const Pozadavek p = pozadavek(r);
        m_sloty[size_t(slot)] = Bezici{r.radek, 0, 0, false, p.soubor};
        if (zacni_pauzu(slot, r))
            continue;
        try {
            fetcher.spust(slot, p);
        } catch (const std::exception& e) {
            m_sloty[size_t(slot)].reset();
            view.nastav_bunku(r.radek, 1, kNelze);
            zastav_vse(kZastaveno);
            view.zamknout_vstupy(false);
            stav.stahovani_bezi = false;
            return QString::fromUtf8(e.what());
        }
        if (m_nastaveni.prefetch && !soubezne())
            pozadej_predem(slot, r.radek);
    }
    return std::nullopt;
}

Pozadavek DownloadJob::pozadavek(const Radek& r) const
{
    Pozadavek p;
    p.url = adresa_radku(r);
    p.soubor = cesta_souboru(m_slozka, jmeno_radku(r));
    p.referer = referer_pro(m_nastaveni, p.url);
    p.pripona_z_typu = pripona_z_typu();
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
        const Pozadavek p = pozadavek(radek_c(++m_predem_do));
        if (m_nastaveni.skip_existing && hotovy_soubor(p.soubor, pripona_z_typu()))
            continue;
        fetcher.predem(slot, p);
    }
}

std::optional<QString> DownloadJob::Timer1Timer()
{
    return spust_pripravene();
}

std::optional<QString> DownloadJob::HTTPGet1DoneFile(int slot, const QString& FileName, qint64 FileSize)
{
    if (!bezici(slot))
        return std::nullopt;
    const Bezici b = *m_sloty[size_t(slot)];
    m_sloty[size_t(slot)].reset();
    stav.soubor_rozpracovan = false;
    if (!soubezne())
        view.nastav_prubeh(-1, 0);
    // The file's own size: an empty body never reports progress, and a body
    // that came compressed is larger on disk than on the wire.
    const qint64 velikost = FileSize;
    view.nastav_bunku(b.radek, 1, velikost <= 0 ? QStringLiteral("Neexistuje zdroj") : QStringLiteral("Stažen"));
    view.nastav_bunku(b.radek, 2, cislo_s_mezerami(velikost));
    if (b.celkem < 0)
        view.nastav_bunku(b.radek, 3, QStringLiteral("100"));
    const QString jmeno = QFileInfo(FileName).fileName();
    if (!jmeno.isEmpty() && jmeno != view.bunka(b.radek, 0))
        view.nastav_bunku(b.radek, 0, jmeno);   // its extension came with the reply
    stav.posledni_velikost = velikost;
    stav.celkem_bajtu += velikost;
    m_prijato_hotovych += velikost;
    if (velikost > 0)
        m_ulozene[b.radek] = FileName;
    // An empty body: the server has nothing under that number.
    zaznamenej(radek_c(b.radek), velikost > 0 ? ImageState::Saved : ImageState::Missing, FileName, velikost,
               fetcher.lastReply(slot));
    ++m_ulozeno;
    ++m_hotovo;
    return dokonceni(slot);
}

bool DownloadJob::nic_nebezi() const
{
    return std::none_of(m_sloty.begin(), m_sloty.end(), [](const auto& s) { return s.has_value(); });
}

std::optional<QString> DownloadJob::dokonceni(int)
{
    if (m_konci)
        return nic_nebezi() ? konec_s_chybou() : std::nullopt;
    if (soubezne())
        ukaz_prubeh();
    if (m_hotovo >= stav.pocet)
        return konec_ulohy();
    priprav_dalsi();
    if (m_hotovo >= stav.pocet)
        return konec_ulohy();
    if (!m_pripravene.empty())
        timers.spust_casovac();
    return std::nullopt;
}

std::optional<QString> DownloadJob::HTTPGet1Error(int slot, const QString& duvod)
{
    if (!bezici(slot))
        return std::nullopt;
    const qint64 radek = m_sloty[size_t(slot)]->radek;
    m_sloty[size_t(slot)].reset();
    const ReplyFacts odpoved = fetcher.lastReply(slot);
    zaznamenej(radek_c(radek), odpoved.missing ? ImageState::Missing : ImageState::Failed, {}, 0, odpoved, duvod);
    view.nastav_bunku(radek, 1, kNelze);
    if (!duvod.isEmpty())
        view.nastav_duvod(radek, duvod);
    m_selhani.push_back({radek, duvod});
    ++m_hotovo;
    ++m_selhalo;
    if (odpoved.copy)
        ++m_kopie;
    if (m_nastaveni.on_error == Nastaveni::PriChybe::Preskocit)
        return dokonceni(slot);
    // As one at a time would: the images before the failed one are still
    // saved, those after it are not. None goes on behind the box.
    zastav_za(radek);
    zrus_predem();
    if (!m_konci || radek < m_konci->radek)
        m_konci = Selhani{radek, duvod};
    return dokonceni(slot);
}

std::optional<QString> DownloadJob::cesta_radku(qint64 radek) const
{
    const auto it = m_ulozene.find(radek);
    if (it == m_ulozene.end())
        return std::nullopt;
    return it->second;
}

void DownloadJob::zaznamenej(const Radek& r, ImageState state, const QString& soubor, qint64 velikost,
                             const ReplyFacts& odpoved, const QString& duvod)
{
    if (!m_recorder)
        return;
    ImageRecord i;
    i.number = r.cislo;
    i.state = state;
    if (state == ImageState::Saved) {
        i.file = soubor;
        i.size = velikost;
        i.etag = odpoved.etag;
        i.lastModified = odpoved.lastModified;
    }
    if (state == ImageState::Failed)
        i.reason = duvod;
    m_recorder->imageEnded(i);
}

void DownloadJob::zaznam_konec()
{
    if (m_recorder)
        m_recorder->jobEnded();
}
