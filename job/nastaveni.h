#pragma once
// The user's settings, kept with QSettings.

#include <QSettings>
#include <QString>

struct Nastaveni {
    enum class PriChybe { Ukoncit, Preskocit };
    enum class Referer { Zadny, Slozka, Vlastni };
    int parallel = 1;
    PriChybe on_error = PriChybe::Ukoncit;
    int retries = 2;
    Referer referer = Referer::Zadny;
    QString referer_text;
    bool skip_existing = false;
};

Nastaveni nacti_nastaveni(const QSettings& s);
void uloz_nastaveni(QSettings& s, const Nastaveni& n);
