/*
 * Works out a row's number and counter by arithmetic, then its address and file name from that
 * row.
 */
#include "job/job_plan.h"

JobRow JobPlan::row(qint64 radek) const
{
    // Going down from 10 with citac0 1, row 3 is number 8 and counter 3; when the counter follows
    // the number and starts at 10, it is 8.
    const qint64 smer = sestupne ? -1 : 1;
    // The counter runs up from citac0 as the job goes on, or with the number.
    const qint64 smer_citace = citac_je_cislo ? 1 : smer;
    if (!jen_cisla.empty()) {
        const qint64 cislo = jen_cisla[size_t(radek - 1)];
        return {radek, cislo, citac0 + (cislo - prvni) * smer_citace};
    }
    const qint64 cislo = prvni + (radek - 1) * smer;
    return {radek, cislo, citac0 + (cislo - prvni) * smer_citace};
}

QString JobPlan::address(const JobRow& r) const
{
    // With jen_cisla set, row 1 may be a later number of the series, so its address has to be
    // built.
    if (r.radek == 1 && jen_cisla.empty())
        return prvni_adresa;
    if (kdekoli)
        return adresa_kdekoli(*kdekoli, r.cislo);
    return adresa_obrazku(adresy, r.cislo);
}

QString JobPlan::name(const JobRow& r) const
{
    return nazev_obrazku(nazev, r.citac, sirka, extension());
}
