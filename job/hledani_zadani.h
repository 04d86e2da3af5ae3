#pragma once
// What a search for a series' end asks about and how it reads the server's answers.

#include "job/serie.h"

#include <QString>

#include <variant>

// What "Najít poslední obrázek" (and --find-last, --print-last) searches.
// The second address is the search's answer, not its question: one of the
// same series (as Start reads two addresses) says which places hold the
// number; anything else there, another series or text that is no address,
// is set aside and the first address's own number is searched. Each place
// keeps the first address's padding: a leading zero fixes the width, none
// lets the number grow. The only input error is the first address's own: it
// has no number.
std::variant<SerieKdekoli, QString> searchInput(const QString& first, const QString& second);

// The two addresses read as one series, for what takes both as given (the
// update of a series, its key in the history): as searchInput, but a second
// address of another series is the input error Start gives.
std::variant<SerieKdekoli, QString> zadani_hledani(const QString& adresa1, const QString& adresa2);

// The fixed width of the first place's number, 0 when it grows freely.
int pevna_sirka(const SerieKdekoli& s);

enum class Odpoved { Je, Chybi, Chyba };

// The server's final status (after redirects) and Content-Type: a picture,
// a missing one (404, 410, a web page in its place), or a failure, which the
// fetcher's table of failures words from the status.
Odpoved odpoved_sondy(long status, const QString& contentType);
