// Opening a saved image in the desktop's viewer, and what the window says
// when that fails: why, and the folder offered instead.

#include "app/desktop.h"
#include "app/message_box.h"
#include "app/pixlovec_f.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Opens an image or a folder in the desktop's program and says why when that fails. Failures come
// back through a callback, wrapped in run(): for an image, imageNotOpened() offers its folder, and
// openFolder() reports its own failure in a plain box, so the chain of offers ends there.
QString imageFailure(desktop::OpenFailure why)
{
    switch (why) {
    case desktop::OpenFailure::NoProgram:
        return QStringLiteral("Obrázek nelze otevřít: systém nemá program pro tento typ souboru.");
    case desktop::OpenFailure::Missing:
        return QStringLiteral("Obrázek nelze otevřít: soubor už neexistuje.");
    // Leaves the switch for the general text below. With no default branch, a compiler can warn
    // when a new reason is not handled.
    case desktop::OpenFailure::Failed:
        break;
    }
    return QStringLiteral("Obrázek nelze otevřít: program pro tento typ souboru skončil s chybou.");
}

QString folderFailure(desktop::OpenFailure why)
{
    switch (why) {
    case desktop::OpenFailure::NoProgram:
        return QStringLiteral("Složku nelze otevřít: systém nemá program pro prohlížení složek.");
    case desktop::OpenFailure::Missing:
        return QStringLiteral("Složku nelze otevřít: složka už neexistuje.");
    case desktop::OpenFailure::Failed:
        break;
    }
    return QStringLiteral("Složku nelze otevřít: program pro prohlížení složek skončil s chybou.");
}

QString shown_path(const QString& path)
{
    // The full path in the platform's form: on Windows C:/a/b.jpg is shown as C:\a\b.jpg.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

void TForm1::open_row(int radek)
{
    // A row with no file gives an empty path; vypisDblClick() rules that out with downloaded_row()
    // before calling.
    const QString cesta = cesta_radku(radek).value_or(QString());
    desktop::openFile(cesta, this,
                      [this, cesta](desktop::OpenFailure why) { run([=, this] { imageNotOpened(cesta, why); }); });
}

void TForm1::imageNotOpened(const QString& cesta, desktop::OpenFailure why)
{
    const QString text = imageFailure(why) + QLatin1Char('\r') + shown_path(cesta);
    const int answer = message_box::ask(this, QStringLiteral("Pixlovec"), text, BoxIcon::Error,
                                        {QStringLiteral("Otevřít složku"), QStringLiteral("Zavřít")});
    // 0 is the first button, Otevřít složku; any other answer leaves it at the message.
    if (answer != 0)
        return;
    openFolder(QFileInfo(cesta).absolutePath());
}

void TForm1::openFolder(const QString& slozka)
{
    desktop::openFile(slozka, this, [this, slozka](desktop::OpenFailure why) {
        run([=, this] {
            message_box::show(this, QStringLiteral("Pixlovec"),
                              folderFailure(why) + QLatin1Char('\r') + shown_path(slozka), BoxIcon::Error);
        });
    });
}
