#pragma once
// The sentences that end a job: how many images were saved, and why some
// could not be fetched.

#include <QString>

// A word after a count, in the form the count takes: 1, 2–4, and 0 or 5 and
// more. The one rule of it: every Czech count of the program picks its word here.
QString podle_poctu(qint64 n, const char* jeden, const char* par, const char* mnoho);

// "Staženy 4 obrázky, 1 obrázek se nepodařilo stáhnout."
QString souhrn_ulohy(qint64 ulozeno, qint64 selhalo);

// The noun after a count: 1 obrázek, 2–4 obrázky, 0 and 5 and more obrázků.
QString obrazku(qint64 n);

// The count under the progress bar: "Stažen 1 obrázek.", "Staženy 3 obrázky.",
// "Staženo 5 obrázků.", "Staženo 0 obrázků.".
QString pocet_stazenych(qint64 n);

// How many pictures were refused as copies of an earlier one: "2 obrázky
// byly stejné jako dřívější (zástupný obrázek?) a neuložily se."
QString kopie_obrazku(qint64 n);

// Why the first failed image failed, and how many others failed too:
// "x002.jpg: Server odpověděl 404 (nenalezeno) (a 2 další)".
QString prvni_duvod(const QString& nazev, const QString& duvod, qint64 dalsich);
