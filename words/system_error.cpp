/*
 * Turns an errno value and the attempted action into a Czech sentence. A constant table supplies
 * the cause, the action may swap in a special wording, and a sentence frame chosen by the same
 * action takes the cause in. The folder functions go through the same path, apart from the
 * window's one fixed text.
 */
#include "words/system_error.h"

#include <cerrno>

namespace {

struct Cause {
    int err;
    const char* text;
    // Where the thing's own gender or the action changes the words; null: `text`.
    const char* ofFolder = nullptr;
    const char* ofExisting = nullptr;   // reading or running: the thing itself is missing
};

// The lookup stops at the first row with the number, so a second row for it would never be
// reached. Omitted trailing fields are null and fall back to `text`.
const Cause kCauses[] = {
    {ENOENT, "složka, do které patří, neexistuje", nullptr, "neexistuje"},
    {EACCES, "přístup odepřen"},
    {EPERM, "operace není povolena"},
    {EROFS, "disk je jen pro čtení"},
    {ENOSPC, "na disku není místo"},
    {EDQUOT, "vyčerpaná kvóta místa na disku"},
    {EISDIR, "na jeho místě je složka", nullptr, "je to složka"},
    {ENOTDIR, "část cesty není složka"},
    {EEXIST, "už existuje", "soubor tohoto jména už existuje"},
    {ENAMETOOLONG, "název je příliš dlouhý"},
    {EMFILE, "program má otevřeno příliš mnoho souborů"},
    {ENFILE, "systém má otevřeno příliš mnoho souborů"},
    {EIO, "chyba čtení nebo zápisu na disku"},
    {EXDEV, "cíl je na jiném disku"},
    {ENOMEM, "nedostatek paměti"},
    {ETXTBSY, "soubor se právě používá"},
    {ELOOP, "cesta obsahuje příliš mnoho symbolických odkazů"},
    {EFBIG, "soubor je příliš velký"},
    {EBUSY, "prostředek se právě používá"},
    {ENXIO, "zařízení není dostupné"},
};

const char* subject(FileAction action)
{
    switch (action) {
    case FileAction::Write: return "Soubor %1 nelze zapsat: %2.";
    case FileAction::Read: return "Soubor %1 nelze přečíst: %2.";
    case FileAction::CreateFolder: return "Složku %1 nelze vytvořit: %2.";
    case FileAction::Run: return "Program %1 nelze spustit: %2.";
    }
    return "%1: %2.";
}

// Here %1 is the cause, not the path, and no full stop follows.
const char* bare_subject(FileAction action)
{
    switch (action) {
    case FileAction::Write: return "Soubor nelze zapsat: %1";
    case FileAction::Read: return "Soubor nelze přečíst: %1";
    case FileAction::CreateFolder: return "Složku nelze vytvořit: %1";
    case FileAction::Run: return "Program nelze spustit: %1";
    }
    return "%1";
}

} // namespace

QString system_error_cause(int err, FileAction action)
{
    for (const Cause& c : kCauses) {
        if (c.err != err)
            continue;
        // EEXIST reads "soubor tohoto jména už existuje" for a folder, but plain "už existuje" for
        // a write.
        if (action == FileAction::CreateFolder && c.ofFolder)
            return QString::fromUtf8(c.ofFolder);
        // ENOENT on reading means the file itself: "neexistuje". On writing it falls through to
        // `text`, which blames the parent folder.
        if ((action == FileAction::Read || action == FileAction::Run) && c.ofExisting)
            return QString::fromUtf8(c.ofExisting);
        return QString::fromUtf8(c.text);
    }
    return QStringLiteral("chyba systému č. %1").arg(err);
}

QString system_error_text(int err, FileAction action, const QString& path)
{
    const QString cause = system_error_cause(err, action);
    if (path.isEmpty())
        return QString::fromUtf8(bare_subject(action)).arg(cause);
    // Both values go in with one call, so a "%2" inside the path stays as it is; chained calls
    // would replace it with the cause.
    return QString::fromUtf8(subject(action)).arg(path, cause);
}

QString folder_error_text(int err, const QString& folder)
{
    return system_error_text(err, FileAction::CreateFolder, folder);
}

QString window_folder_error_text(int err, const QString& folder)
{
    // Checked before the table, which would otherwise word ENOENT as a missing parent folder and
    // give EINVAL, having no row, as a bare number.
    if (err == ENOENT || err == EINVAL)
        return QStringLiteral("Invalid filename");
    return folder_error_text(err, folder);
}
