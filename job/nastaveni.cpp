#include "job/nastaveni.h"

Nastaveni nacti_nastaveni(const QSettings& s)
{
    Nastaveni n;
    bool ok = false;
    const int p = s.value(QStringLiteral("parallel"), 1).toInt(&ok);
    if (ok && p >= 1 && p <= 8)
        n.parallel = p;
    const int r = s.value(QStringLiteral("retries"), 2).toInt(&ok);
    if (ok && r >= 0 && r <= 10)
        n.retries = r;
    if (s.value(QStringLiteral("on_error")).toString() == QLatin1String("skip"))
        n.on_error = Nastaveni::PriChybe::Preskocit;
    const QString ref = s.value(QStringLiteral("referer")).toString();
    if (ref == QLatin1String("folder"))
        n.referer = Nastaveni::Referer::Slozka;
    else if (ref == QLatin1String("custom"))
        n.referer = Nastaveni::Referer::Vlastni;
    n.referer_text = s.value(QStringLiteral("referer_text")).toString();
    n.skip_existing = s.value(QStringLiteral("skip_existing")).toString() == QLatin1String("true");
    return n;
}

void uloz_nastaveni(QSettings&, const Nastaveni&) {}
