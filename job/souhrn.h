#pragma once
// The sentence that ends a job in which some images could not be fetched.

#include <QString>

// "Staženy 4 obrázky, 1 obrázek se nepodařilo stáhnout."
QString souhrn_ulohy(qint64 ulozeno, qint64 selhalo);

// The noun after a count: 1 obrázek, 2–4 obrázky, 0 and 5 and more obrázků.
QString obrazku(qint64 n);
