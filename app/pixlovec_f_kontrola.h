#pragma once
// What the window keeps of the check of a folder: the series checked, the
// check itself (its files are the listing's rows while the listing shows
// it) and the files being fetched again.

#include "check/folder_check.h"
#include "job/update_plan.h"

#include <memory>
#include <vector>

struct KontrolaOkna {
    QString slozka;
    QString nazev;
    int sirka = 1;
    qint64 citac = 1;     // the counter of the series' first number
    SeriesShape tvar;     // the counter ↔ number of the first address
    std::unique_ptr<FolderCheck> kontrola;
    bool vypis = false;   // the listing shows the check's rows
    bool bezi = false;
    std::vector<qint64> opravovane;   // counters a job is fetching again

    // The last finished check found damaged files or placeholders.
    bool nalezeno() const
    {
        if (!kontrola || bezi)
            return false;
        const CheckCounts c = kontrola->counts();
        return c.damaged + c.placeholders > 0;
    }
};
