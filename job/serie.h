#pragma once
// Pure text rules of a numbered series: serial numbers, addresses, file names.

#include <QString>

#include <optional>
#include <vector>

// The digits just before the address's last dot: "012" for .../obr012.jpg,
// empty for .../obr.jpg, "0" when there is no usable dot or only digits before it.
QString cislo_pred_priponou(const QString& s);

// A three- or four-letter extension: the 4th or 5th character from the end is a dot.
bool ma_priponu(const QString& s);

// The extension, its dot removed, is not exactly "htm".
bool neni_htm(const QString& s);

// The address's extension with its dot (".jpg"), or empty when a "/", "\" or
// ":" follows the last dot.
QString pripona_adresy(const QString& s);

// Zeros that pad decimal(value) to width.
QString nuly_pred_cislem(qint64 value, int width);

// The first address up to its serial number.
QString zaklad_adresy(const QString& prvni_adresa);

// The value of a serial-number or counter text as a 32-bit signed integer;
// nullopt when it does not convert.
std::optional<qint32> cislo_z_textu(const QString& text);

// "'%s' is not a valid integer value".
QString chyba_prevodu(const QString& text);

struct SerieAdres {
    QString zaklad_adresy;
    QString pripona;
    int sirka_cisla = 0;
    int delka_prvniho = 0;
    int delka_posledniho = 0;
};

// Address of the image with serial number k.
QString adresa_obrazku(const SerieAdres& serie, qint64 k);

// File name of the image with counter value c, filled to width D.
QString nazev_obrazku(const QString& nazev, qint64 c, int D, const QString& pripona);

// Full path of a file in a folder: the folder, "/", the name. The separator is
// added even when the folder already ends in one, which the file system accepts.
QString cesta_souboru(const QString& slozka, const QString& nazev_souboru);

// The file name of a path made by cesta_souboru: what follows its last "/".
QString jmeno_souboru(const QString& cesta);

// Digits in groups of three: 1234567 -> "1 234 567".
QString cislo_s_mezerami(qint64 n);

// readed*100/total truncated (the listing) and rounded half to even (the label).
qint64 procenta_orezana(qint64 readed, qint64 total);
qint64 procenta_zaokrouhlena(qint64 readed, qint64 total);

// A series whose serial number is the run of decimal digits in which the two
// addresses differ, anywhere after the host: a folder per image, a query
// parameter, a number followed by text. Where they differ in several runs
// that each go from the same first to the same last number (…/001/img001.jpg
// to …/003/img003.jpg), every one of them is the serial number.
struct SerieKdekoli {
    QString pred;    // first address up to the serial number
    QString za;      // first address after it (after its last place, when there are several)
    qint64 prvni = 0, posledni = 0;
    int delka_prvniho = 0, delka_posledniho = 0;   // digit counts, leading zeros included
    QString pripona; // extension of the path's last segment, query and fragment cut off, dot included; empty when none
    // The further places of the number, each with its own padding.
    struct Misto {
        QString pred;   // the text between the place before it and this one
        int delka_prvniho = 0, delka_posledniho = 0;
    };
    std::vector<Misto> dalsi;
};

// nullopt when the addresses differ in anything else, in the host, in runs
// that do not carry the same numbers, or when a number does not fit 32 bits.
std::optional<SerieKdekoli> serie_kdekoli(const QString& adresa1, const QString& adresa2);

// The addresses differ in several runs of digits, and these do not make one
// series: it is not clear which number is meant to change.
bool lisi_se_na_vice_mistech(const QString& adresa1, const QString& adresa2);

// Two addresses read as a series anywhere, the rule that Start and "Najít
// poslední obrázek" share: the series they make (serie_kdekoli), or none; or,
// when they differ in several places that make no series, the input error
// "Adresy se liší na více místech; …".
struct SerieDvouAdres {
    std::optional<SerieKdekoli> serie;
    QString chyba;
};
SerieDvouAdres serie_dvou_adres(const QString& adresa1, const QString& adresa2);

// The addresses differ in more than their runs of digits after the host: in
// the host, a folder, the name around the number, the query. Two addresses of
// one series never do; scheme and host are compared regardless of case.
bool addressesDifferOutsideNumbers(const QString& adresa1, const QString& adresa2);

// The series the first address alone names: its number just before the
// path's extension or, when there is none, its last number after the host.
// The last number is unknown (taken as the first); nullopt when it has none.
std::optional<SerieKdekoli> serie_prvni_adresy(const QString& adresa1);

// Address of serial number k; equal digit counts keep the zeros, as adresa_obrazku.
QString adresa_kdekoli(const SerieKdekoli& s, qint64 k);

// Where the host ends: the index of the first "/", "?" or "#" after
// "scheme://" (a scheme counts only at the start) or, without a scheme, after
// the start; the size of the address when there is none.
qsizetype konec_hostitele(const QString& adresa);

// The address without surrounding whitespace (spaces, tabs, a pasted newline).
QString ocistena_adresa(const QString& typed);
