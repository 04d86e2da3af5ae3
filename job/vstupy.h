#pragma once
// What the user typed for a job, a search, an update or a check.

#include <QString>

// What the user typed, read when a job starts.
struct VstupyOkna {
    QString adresa1;
    QString adresa2;
    QString kam_ulozit;
    QString pocitat_obrazky_od;
    int delka_cisla = 1;
    QString nazev_souboru;
    // The counter in each name is the image's own number, in either
    // direction: the command line's names, unless it is given a counter.
    bool citac_je_cislo = false;
};
