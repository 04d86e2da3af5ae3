// Program → Nastavení…: the settings, loaded and saved where the program keeps them.

#include "app/nastaveni_dialog.h"
#include "app/pixlovec_f.h"

#include "job/nastaveni.h"

#include <QSettings>

#include <stdexcept>

void TForm1::Nastaveni1Click()
{
    QSettings ulozene(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
    NastaveniDialog dialog(nacti_nastaveni(ulozene), this);
    dialog.smaz_historii = [this] { smaz_historii(); };
    if (dialog.exec() != QDialog::Accepted)
        return;
    uloz_nastaveni(ulozene, dialog.nastaveni());
    ulozene.sync();
    // A file that could not be read says FormatError even once it has been
    // written anew: only a failure to write is one.
    if (ulozene.status() == QSettings::AccessError)
        throw std::runtime_error(
            QStringLiteral("Nastavení nelze uložit do souboru %1").arg(ulozene.fileName()).toStdString());
}
