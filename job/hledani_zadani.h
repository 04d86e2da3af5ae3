#pragma once
// What "Najít poslední obrázek" asks about and how it reads the server's answers.

#include "job/serie.h"

#include <QString>

#include <variant>

// The series to search: the places where the two addresses differ when they
// make a series, otherwise the first address's own number. Each place keeps
// the first address's padding: a leading zero fixes the width, none lets the
// number grow. The text of the input error when there is none to search.
std::variant<SerieKdekoli, QString> zadani_hledani(const QString& adresa1, const QString& adresa2);

// The fixed width of the first place's number, 0 when it grows freely.
int pevna_sirka(const SerieKdekoli& s);

enum class Odpoved { Je, Chybi, Chyba };

// The server's final status (after redirects) and Content-Type: a picture,
// a missing one (404, 410, a web page in its place), or a failure, which the
// fetcher's table of failures words from the status.
Odpoved odpoved_sondy(long status, const QString& contentType);
