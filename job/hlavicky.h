#pragma once
// The extra headers a user may add to every request: one "Name: value" a line.
// Their values may be session tokens, so no message ever repeats one.

#include <QString>
#include <QStringList>

#include <optional>

struct Hlavicka {
    QString nazev;
    QString hodnota;
};

struct RozlozeneHlavicky {
    QList<Hlavicka> hlavicky;
    // Why the text is refused, naming its line (from 1); the headers are then empty.
    std::optional<QString> chyba;
};

// Blank lines are skipped; a line without a colon, a name that is not an HTTP
// token, a value with a control character, or a header the transfer itself
// frames (Host, Content-Length, Transfer-Encoding, Connection) is refused.
RozlozeneHlavicky rozloz_hlavicky(const QString& text);

// The lines as libcurl's header list takes them; an empty value is sent empty
// (libcurl would drop "Name:" instead).
QStringList hlavicky_pro_curl(const QList<Hlavicka>& hlavicky);

// The agent goes into a header line too: a control character (a hand-edited
// settings file) would end it early.
std::optional<QString> chyba_agenta(const QString& agent);
