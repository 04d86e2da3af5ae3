#include "job/download_job.h"

#include "job/folders.h"

DownloadJob::DownloadJob(JobView& v, JobFetcher& f) : view(v), fetcher(f) {}

void DownloadJob::reset()
{
    stav.prvni_cislo = -1;
    stav.posledni_cislo = -1;
    stav.stahovani_bezi = false;
    stav.zastavit = false;
    stav.soubor_rozpracovan = false;
}

bool DownloadJob::parse_adresu(const QString& text, qint64& cislo, int& delka, std::optional<QString>& chyba)
{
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

SerieAdres DownloadJob::serie() const
{
    return {stav.zaklad_adresy, stav.pripona, stav.sirka_cisla, stav.delka_prvniho, stav.delka_posledniho};
}

std::optional<QString> DownloadJob::zkontroluj(const VstupyOkna& v) const
{
    if (v.adresa1.isEmpty() || v.adresa2.isEmpty())
        return QStringLiteral("Nejsou vyplněny obě adresy.");
    if (v.adresa1 == v.adresa2)
        return QStringLiteral("Adresy jsou stejné.");
    if (!ma_priponu(v.adresa1) || !neni_htm(v.adresa1) || cislo_pred_priponou(v.adresa1).isEmpty())
        return QStringLiteral("První adresa není platná.");
    if (!ma_priponu(v.adresa2) || cislo_pred_priponou(v.adresa2).isEmpty())
        return QStringLiteral("Druhá adresa není platná.");
    if (pripona_adresy(v.adresa1) != pripona_adresy(v.adresa2))
        return QStringLiteral("Přípony souborů jsou rozdílné.");
    if (stav.prvni_cislo == -1 || stav.posledni_cislo == -1)
        return QStringLiteral("Nebylo nalezeno pořadové číslo u obrázků.");
    if (v.kam_ulozit.isEmpty())
        return QStringLiteral("Není zadáno umístění, kam budou obrázky staženy.");
    return std::nullopt;
}

std::optional<QString> DownloadJob::stahnout_obrazkyClick()
{
    if (stav.stahovani_bezi) {
        // Stop: the transfer in flight runs to its end; its completion ends the job.
        view.zamknout_vstupy(false);
        stav.stahovani_bezi = false;
        stav.zastavit = true;
        return std::nullopt;
    }

    const VstupyOkna v = view.vstupy();
    const qint64 a = stav.prvni_cislo;
    const qint64 b = stav.posledni_cislo;
    if (b > a) {
        stav.smer = 1;
        stav.pocet = b - a + 1;
    } else if (a > b) {
        stav.smer = 0;
        stav.pocet = a - b + 1;
    } else {
        stav.pocet = 1;
    }
    view.vymaz_vypis();
    stav.aktualni_cislo = stav.prvni_cislo;
    stav.radek = 1;
    // The first image comes from the address exactly as typed.
    const QString prvni_url = v.adresa1;

    if (auto chyba = zkontroluj(v)) {
        view.chyba_vstupu(*chyba);
        return std::nullopt;
    }
    const auto citac = cislo_z_textu(v.pocitat_obrazky_od);
    if (!citac)
        return chyba_prevodu(v.pocitat_obrazky_od);
    stav.citac = *citac;
    stav.pripona = pripona_adresy(v.adresa1);
    stav.zaklad_adresy = zaklad_adresy(v.adresa1);
    stav.sirka_cisla = stav.delka_prvniho;

    // Before anything is locked: a folder that cannot be made leaves the window idle.
    if (auto chyba = vytvor_slozku(v.kam_ulozit))
        return chyba;

    view.zamknout_vstupy(true);
    stav.stahovani_bezi = true;
    stav.zastavit = false;
    stav.celkem_bajtu = 0;
    stav.posledni_velikost = 0;
    const QString jmeno = nazev_obrazku(stav.nazev, stav.citac, v.delka_cisla, stav.pripona);
    fetcher.nastav(prvni_url, cesta_souboru(v.kam_ulozit, jmeno));
    std::optional<QString> chyba;
    if (fetcher.bezi()) {
        // The stopped job's last file is still arriving; this job starts when it ends.
        ceka_na_predchozi = true;
    } else {
        try {
            fetcher.spust();
        } catch (const std::exception& e) {
            chyba = QString::fromUtf8(e.what());
        }
    }
    view.nastav_info2(QStringLiteral("Stahuje se obrázek 1 z %1").arg(stav.pocet));
    view.nastav_bunku(1, 0, jmeno);
    view.nastav_bunku(1, 1, QStringLiteral("Stahuje se"));
    if (chyba) {
        view.nastav_bunku(1, 1, QStringLiteral("Nelze stáhnout"));
        view.zamknout_vstupy(false);
        stav.stahovani_bezi = false;
    }
    return chyba;
}

bool DownloadJob::HTTPGet1Progress(qint64 TotalSize, qint64 Readed)
{
    if (ceka_na_predchozi)
        return true;
    stav.soubor_rozpracovan = true;
    stav.rozpracovany_soubor = fetcher.soubor();
    view.nastav_prubeh(TotalSize, Readed);
    view.nastav_bunku(stav.radek, 2, cislo_s_mezerami(TotalSize));
    if (TotalSize == 0)
        return false;
    view.nastav_bunku(stav.radek, 3, QString::number(procenta_orezana(Readed, TotalSize)));
    stav.posledni_velikost = TotalSize;
    if (TotalSize > 0) {
        view.nastav_info(QStringLiteral("Stáhnuto %1 bajtů z %2 (%3%)")
                             .arg(Readed)
                             .arg(TotalSize)
                             .arg(procenta_zaokrouhlena(Readed, TotalSize)));
    }
    return true;
}

void DownloadJob::konec_predchoziho()
{
    ceka_na_predchozi = false;
    if (stav.zastavit) {
        // The new job was stopped before its first transfer began.
        stav.zastavit = false;
        return;
    }
    view.spust_casovac();
}

std::optional<QString> DownloadJob::HTTPGet1DoneFile(qint64)
{
    if (ceka_na_predchozi) {
        konec_predchoziho();
        return std::nullopt;
    }
    stav.soubor_rozpracovan = false;
    view.nastav_prubeh(-1, 0);
    view.nastav_bunku(stav.radek, 1,
                      stav.posledni_velikost <= 0 ? QStringLiteral("Neexistuje zdroj") : QStringLiteral("Stažen"));
    stav.celkem_bajtu += stav.posledni_velikost;

    const VstupyOkna v = view.vstupy();
    if (stav.aktualni_cislo == stav.posledni_cislo) {
        view.nastav_info(QStringLiteral("Staženo ") + cislo_s_mezerami(stav.celkem_bajtu) + QStringLiteral(" bajtů."));
        if (stav.radek >= 5)
            view.nastav_info2(QStringLiteral("Staženo %1 obrázků.").arg(stav.radek));
        else
            view.nastav_info2(QStringLiteral("Staženy %1 obrázky.").arg(stav.radek));
        view.zprava_hotovo(QStringLiteral("Všechny obrázky byly staženy."));
        stav.slozka_vysledku = v.kam_ulozit;
        view.zamknout_vstupy(false);
        stav.stahovani_bezi = false;
        stav.zastavit = false;
        return view.nahled_souboru(cesta_radku(1));
    }
    if (stav.zastavit) {
        stav.zastavit = false;
        return std::nullopt;
    }
    stav.aktualni_cislo += stav.smer == 1 ? 1 : -1;
    stav.citac += 1;
    const QString jmeno = nazev_obrazku(stav.nazev, stav.citac, v.delka_cisla, stav.pripona);
    fetcher.nastav(adresa_obrazku(serie(), stav.aktualni_cislo), cesta_souboru(v.kam_ulozit, jmeno));
    stav.radek += 1;
    stav.posledni_velikost = 0;
    view.nastav_info2(QStringLiteral("Stahuje se obrázek %1 z %2").arg(stav.radek).arg(stav.pocet));
    if (view.pocet_radku() < stav.radek + 1)
        view.pridej_radek();
    view.nastav_bunku(stav.radek, 0, jmeno);
    view.nastav_bunku(stav.radek, 1, QStringLiteral("Stahuje se"));
    view.spust_casovac();
    return std::nullopt;
}

void DownloadJob::HTTPGet1Error()
{
    if (ceka_na_predchozi) {
        konec_predchoziho();
        return;
    }
    view.zprava_chyba(QStringLiteral("Při stahování nastala chyba."));
    view.nastav_bunku(stav.radek, 1, QStringLiteral("Nelze stáhnout"));
    view.zamknout_vstupy(false);
    stav.stahovani_bezi = false;
}

std::optional<QString> DownloadJob::Timer1Timer()
{
    try {
        fetcher.spust();
    } catch (const std::exception& e) {
        view.nastav_bunku(stav.radek, 1, QStringLiteral("Nelze stáhnout"));
        view.zamknout_vstupy(false);
        stav.stahovani_bezi = false;
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

QString DownloadJob::cesta_radku(qint64 radek) const
{
    return cesta_souboru(stav.slozka_vysledku, view.bunka(radek, 0));
}
