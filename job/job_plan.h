#pragma once
// Which image each row of a job fetches, from which address, and under which
// name: the series the inputs name, set once when the job starts.

#include "job/serie.h"

#include <QString>

#include <optional>
#include <vector>

struct JobRow {
    qint64 radek = 0;   // its place in the job, from 1
    qint64 cislo = 0;   // its serial number in the address
    qint64 citac = 0;   // its counter in the file name
};

struct JobPlan {
    QString slozka;               // the folder
    QString nazev;                // the file-name base
    QString prvni_adresa;         // fetched as typed
    int sirka = 1;                // the counter width
    qint64 citac0 = 0;            // the counter's first value
    qint64 prvni = 0;             // the first serial number
    bool sestupne = false;
    bool citac_je_cislo = false;  // the counter follows the number, down as well as up
    qint64 pocet = 0;             // images in the job
    SerieAdres adresy;            // the series with one place of the number
    std::optional<SerieKdekoli> kdekoli;   // or with several, or elsewhere than before the dot
    // "Stáhnout nové obrázky": only these numbers, each named by its place in the series.
    std::vector<qint64> jen_cisla;

    JobRow row(qint64 radek) const;
    QString address(const JobRow& r) const;
    QString name(const JobRow& r) const;
    QString path(const JobRow& r) const { return cesta_souboru(slozka, name(r)); }
    // The address names no extension: the reply's Content-Type gives it.
    bool extensionFromType() const { return kdekoli && kdekoli->pripona.isEmpty(); }
    QString extension() const { return kdekoli ? kdekoli->pripona : adresy.pripona; }
};
