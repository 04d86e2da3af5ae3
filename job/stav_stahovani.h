#pragma once
// The state of the download job, owned by the window for its whole life.

#include "job/serie.h"

#include <QString>

struct stav_stahovani_t {
    QString nazev;             // file-name base
    QString pripona;           // extension of the first address, dot included
    QString zaklad_adresy;     // first address up to its serial number
    QString slozka_vysledku;   // folder of the last job that fetched all its images
    qint64 aktualni_cislo = 0;
    qint64 prvni_cislo = -1;
    qint64 posledni_cislo = -1;
    int smer = 0;              // 1 ascending, 0 descending
    qint64 citac = 0;          // counter in file names
    int sirka_cisla = 0;
    int delka_prvniho = 0;
    int delka_posledniho = 0;
    qint64 radek = 0;
    qint64 pocet = 0;
    qint64 celkem_bajtu = 0;
    qint64 posledni_velikost = 0;   // total of the current file's latest report
    bool stahovani_bezi = false;
    bool zastavit = false;
    bool soubor_rozpracovan = false;
    QString rozpracovany_soubor;
};
