/*
 * Checks a cookies file before use and reports the first fault with its line number. The file is
 * read whole and cut at line feeds, and its lines are judged one at a time; the first fault ends
 * the check, so later ones go unreported. An empty file passes.
 */
#include "net/cookies_file.h"

#include "job/whole_file.h"
#include "words/system_error.h"

#include <QList>

namespace {

bool isFlag(const QByteArray& f)
{
    return f.compare("TRUE", Qt::CaseInsensitive) == 0 || f.compare("FALSE", Qt::CaseInsensitive) == 0;
}

// An optional minus and 1 to 19 digits, as many as the largest signed 64-bit number has; a lone
// "-" fails.
bool isInteger(QByteArray f)
{
    if (f.startsWith('-'))
        f.remove(0, 1);
    if (f.isEmpty() || f.size() > 19)
        return false;
    for (char c : f)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// What is wrong with one line; nothing for a cookie, a comment or a blank line.
std::optional<QString> lineFault(QByteArray line)
{
    // Taken off first: left on, it would join the last field, and on a line of six fields an empty
    // name would pass as filled.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return std::nullopt;
    // This prefix starts with '#' too, yet a cookie follows it, so it is tested before comments.
    if (line.startsWith("#HttpOnly_"))
        line.remove(0, int(qstrlen("#HttpOnly_")));
    else if (line.startsWith('#'))
        return std::nullopt;
    QList<QByteArray> f = line.split('\t');
    // A cookie without a value may end at its name.
    if (f.size() == 6)
        f << QByteArray();
    if (f.size() != 7)
        return QStringLiteral("nemá sedm polí oddělených tabulátorem (doména, TRUE/FALSE, cesta, TRUE/FALSE, "
                              "platnost, název, hodnota).");
    if (f[0].isEmpty())
        return QStringLiteral("chybí doména.");
    if (!isFlag(f[1]))
        return QStringLiteral("druhé pole (i pro subdomény) musí být TRUE nebo FALSE.");
    if (!f[2].startsWith('/'))
        return QStringLiteral("cesta ve třetím poli musí začínat lomítkem.");
    if (!isFlag(f[3]))
        return QStringLiteral("čtvrté pole (jen přes https) musí být TRUE nebo FALSE.");
    if (!isInteger(f[4]))
        return QStringLiteral("platnost v pátém poli musí být celé číslo.");
    if (f[5].isEmpty())
        return QStringLiteral("chybí název cookie.");
    return std::nullopt;
}

} // namespace

std::optional<QString> check_cookies_file(const QString& path)
{
    QByteArray bytes;
    if (const int err = read_whole_file(path, bytes))
        return QStringLiteral("Soubor cookies %1 nelze přečíst: %2").arg(path, system_error_cause(err, FileAction::Read));
    int number = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        // The last line may lack its line feed: for "a\nb" the second search fails, `end` becomes
        // 3 and `at` 4, which ends the loop.
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        // Blank and comment lines count too, so the number matches an editor's.
        ++number;
        if (const auto fault = lineFault(line))
            return QStringLiteral("Soubor cookies %1, řádek %2: %3").arg(path).arg(number).arg(*fault);
    }
    return std::nullopt;
}
