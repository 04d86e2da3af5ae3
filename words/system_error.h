#pragma once
// What the system said when a file or a folder could not be used, in Czech
// from a table of error numbers: strerror's texts depend on the locales a
// machine happens to have, and under the C locale of cron and systemd they
// are English.

#include <QString>

// What was being done when the system refused; it names the thing in the
// sentence and chooses the words of a few causes.
enum class FileAction {
    Write,          // "Soubor … nelze zapsat"
    Read,           // "Soubor … nelze přečíst"
    CreateFolder,   // "Složku … nelze vytvořit"
    Run,            // "Program … nelze spustit"
};

// The cause alone, to follow a colon: "na disku není místo", "chyba systému
// č. 95" for a number the table does not know.
QString system_error_cause(int err, FileAction action = FileAction::Write);

// The whole sentence with the path: "Soubor /x/y nelze zapsat: na jeho místě
// je složka." Without a path the thing is named without it.
QString system_error_text(int err, FileAction action, const QString& path);

// A folder that cannot be made: "Složku /x/y nelze vytvořit: na jejím místě
// je soubor." The command line's words for the job's folder.
QString folder_error_text(int err, const QString& folder);

// The window's: "Invalid filename" for a name that cannot be a folder (its
// parent missing), as the window has always said; otherwise as above.
QString window_folder_error_text(int err, const QString& folder);
