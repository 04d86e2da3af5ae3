#pragma once
// The download job: start, stop and the sequencing of one transfer after
// another. It sees the window and the fetcher only through the two narrow
// interfaces below, so its decisions can be tested without either.

#include "job/stav_stahovani.h"

#include <QString>

#include <optional>

// What the user typed, read when a job starts.
struct VstupyOkna {
    QString adresa1;
    QString adresa2;
    QString kam_ulozit;
    QString pocitat_obrazky_od;
    int delka_cisla = 1;
};

class JobView {
public:
    virtual ~JobView() = default;
    virtual VstupyOkna vstupy() const = 0;
    // Heading and ten empty data rows.
    virtual void vymaz_vypis() = 0;
    virtual qint64 pocet_radku() const = 0;   // heading included
    virtual void pridej_radek() = 0;
    virtual void nastav_bunku(qint64 radek, int sloupec, const QString& text) = 0;
    virtual QString bunka(qint64 radek, int sloupec) const = 0;
    virtual void zamknout_vstupy(bool locked) = 0;
    virtual void nastav_prubeh(qint64 maximum, qint64 pozice) = 0;
    virtual void nastav_info(const QString& text) = 0;    // byte counts
    virtual void nastav_info2(const QString& text) = 0;   // image counts
    // The modal dialog for an input error (caption "Error").
    virtual void chyba_vstupu(const QString& text) = 0;
    // Modal boxes with their own captions.
    virtual void zprava_hotovo(const QString& text) = 0;   // "Zpráva", information
    virtual void zprava_chyba(const QString& text) = 0;    // "Chyba", error
    virtual void spust_casovac() = 0;
    // Loads the preview; returns the error text when the picture cannot be shown.
    virtual std::optional<QString> nahled_souboru(const QString& cesta) = 0;
};

class JobFetcher {
public:
    virtual ~JobFetcher() = default;
    virtual void nastav(const QString& url, const QString& soubor) = 0;
    virtual void spust() = 0;   // may throw when no transfer can be started
    virtual bool bezi() const = 0;
    virtual QString soubor() const = 0;
};

class DownloadJob {
public:
    DownloadJob(JobView& view, JobFetcher& fetcher);

    // Each returns the text for the default error box, if any.
    std::optional<QString> adresa1Change(const QString& text);
    std::optional<QString> adresa2Change(const QString& text);
    void nazev_souboruChange(const QString& text) { stav.nazev = text; }
    std::optional<QString> stahnout_obrazkyClick();
    // False when the report cannot be shown (a zero total): the transfer then fails.
    bool HTTPGet1Progress(qint64 TotalSize, qint64 Readed);
    std::optional<QString> HTTPGet1DoneFile(qint64 FileSize);
    void HTTPGet1Error();
    std::optional<QString> Timer1Timer();

    const stav_stahovani_t& state() const { return stav; }
    // For a restart of the window's state (FormCreate).
    void reset();

    // Path of a listed file: the last finished job's folder and the row's name.
    QString cesta_radku(qint64 radek) const;

private:
    bool parse_adresu(const QString& text, qint64& cislo, int& delka, std::optional<QString>& chyba);
    SerieAdres serie() const;
    std::optional<QString> zkontroluj(const VstupyOkna& v) const;
    void konec_predchoziho();

    JobView& view;
    JobFetcher& fetcher;
    stav_stahovani_t stav;
    // A new job waits for the previous job's transfer to end before its first.
    bool ceka_na_predchozi = false;
};
