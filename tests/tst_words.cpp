// The program's words of values, whatever the process's locale (the test
// runs under LC_ALL=C): the system's errors from the table, and dates.

#include "words/dates.h"
#include "words/failure_text.h"
#include "words/system_error.h"
#include "words/update_summary.h"

#include <QtTest>

#include <cerrno>

// Checks the functions that turn error numbers, dates and the results of an update into Czech
// sentences. Each test is a table: the _data slot lists inputs with the exact text expected, and
// the slot of the same name runs once for each row, passes the inputs on and compares. The rows
// share no state and can be added or moved freely. Neither files nor the network are touched,
// because the errors are plain errno constants handed over as arguments.
class TestWords : public QObject {
    Q_OBJECT
private slots:
    void systemErrors_data();
    void systemErrors();
    void fileReasons_data();
    void fileReasons();
    void folderErrors_data();
    void folderErrors();
    void dates_data();
    void dates();
    void updateSentences_data();
    void updateSentences();
};

void TestWords::systemErrors_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    // The actions travel through the table as int, like the column's type, and systemErrors turns
    // them back into FileAction.
    const int W = int(FileAction::Write), R = int(FileAction::Read), F = int(FileAction::CreateFolder),
              X = int(FileAction::Run);
    // One errno can need different words for each action: EISDIR here speaks of a folder in the
    // file's place, and in the next row of a folder that cannot be read.
    QTest::newRow("a folder in the file's place") << EISDIR << W << "/x/y" << "Soubor /x/y nelze zapsat: na jeho místě je složka.";
    QTest::newRow("a folder to read") << EISDIR << R << "/x/y" << "Soubor /x/y nelze přečíst: je to složka.";
    QTest::newRow("a file in the folder's place") << EEXIST << F << "/x/g" << "Složku /x/g nelze vytvořit: soubor tohoto jména už existuje.";
    QTest::newRow("a file that exists") << EEXIST << W << "/x/y" << "Soubor /x/y nelze zapsat: už existuje.";
    // ENOENT when writing or creating means that the parent folder is missing; when reading or
    // running, as two rows below, it means the thing itself.
    QTest::newRow("missing folder") << ENOENT << W << "/x/y" << "Soubor /x/y nelze zapsat: složka, do které patří, neexistuje.";
    QTest::newRow("missing parent") << ENOENT << F << "/x/g" << "Složku /x/g nelze vytvořit: složka, do které patří, neexistuje.";
    QTest::newRow("missing file") << ENOENT << R << "/x/y" << "Soubor /x/y nelze přečíst: neexistuje.";
    QTest::newRow("missing program") << ENOENT << X << "/p" << "Program /p nelze spustit: neexistuje.";
    QTest::newRow("access") << EACCES << F << "/x/g" << "Složku /x/g nelze vytvořit: přístup odepřen.";
    QTest::newRow("not permitted") << EPERM << W << "/x/y" << "Soubor /x/y nelze zapsat: operace není povolena.";
    QTest::newRow("read-only") << EROFS << W << "/x/y" << "Soubor /x/y nelze zapsat: disk je jen pro čtení.";
    QTest::newRow("no space") << ENOSPC << W << "/x/y" << "Soubor /x/y nelze zapsat: na disku není místo.";
    QTest::newRow("quota") << EDQUOT << W << "/x/y" << "Soubor /x/y nelze zapsat: vyčerpaná kvóta místa na disku.";
    QTest::newRow("not a folder") << ENOTDIR << W << "/x/y" << "Soubor /x/y nelze zapsat: část cesty není složka.";
    QTest::newRow("long name") << ENAMETOOLONG << F << "/x/g" << "Složku /x/g nelze vytvořit: název je příliš dlouhý.";
    QTest::newRow("too many open") << EMFILE << R << "/x/y" << "Soubor /x/y nelze přečíst: program má otevřeno příliš mnoho souborů.";
    QTest::newRow("disk") << EIO << W << "/x/y" << "Soubor /x/y nelze zapsat: chyba čtení nebo zápisu na disku.";
    QTest::newRow("other disk") << EXDEV << W << "/x/y" << "Soubor /x/y nelze zapsat: cíl je na jiném disku.";
    // The number of this constant differs between systems, so the expected text is built from it
    // and not written out.
    QTest::newRow("not in the table") << EOPNOTSUPP << W << "/x/y"
                                      << QString("Soubor /x/y nelze zapsat: chyba systému č. %1.").arg(EOPNOTSUPP);
    // With an empty path both the path and the closing full stop go, which leaves a phrase fit for
    // a table's row.
    QTest::newRow("no path") << EISDIR << W << "" << "Soubor nelze zapsat: na jeho místě je složka";
    // The path must come out untouched. If it were put in first and the text filled in further,
    // its own %1 and %2 would be taken for places to fill.
    QTest::newRow("a path with a percent sign") << EACCES << W << "/x/%2 %1" << "Soubor /x/%2 %1 nelze zapsat: přístup odepřen.";
}

void TestWords::systemErrors()
{
    QFETCH(int, err);
    QFETCH(int, action);
    QFETCH(QString, path);
    QTEST(system_error_text(err, FileAction(action), path), "text");
}

void TestWords::fileReasons_data()
{
    // A row's reason: its short texts without a path, the table's sentence with one.
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("no space") << ENOSPC << "" << "Na disku není místo";
    // The short text does not tell a quota from a full disk, while the table's sentence in
    // systemErrors_data does.
    QTest::newRow("quota") << EDQUOT << "" << "Na disku není místo";
    QTest::newRow("access") << EACCES << "" << "Do složky nelze zapisovat (přístup odepřen)";
    QTest::newRow("read-only") << EROFS << "" << "Složka je jen pro čtení";
    QTest::newRow("missing folder") << ENOENT << "" << "Složka neexistuje";
    QTest::newRow("long name") << ENAMETOOLONG << "" << "Název souboru je příliš dlouhý";
    QTest::newRow("disk") << EIO << "" << "Chyba disku při zápisu";
    // There is no special short text for this error, so the table's sentence without a path is
    // used, the same as in the "no path" row above.
    QTest::newRow("a folder in its place") << EISDIR << "" << "Soubor nelze zapsat: na jeho místě je složka";
    QTest::newRow("with its path") << EISDIR << "/g/x001.jpg" << "Soubor /g/x001.jpg nelze zapsat: na jeho místě je složka.";
    // The same error as in the first row: the path alone decides between the short text and the
    // full sentence.
    QTest::newRow("no space, with its path") << ENOSPC << "/g/x001.jpg" << "Soubor /g/x001.jpg nelze zapsat: na disku není místo.";
}

// The reason must read the same whether it is asked for directly or through a FailureReason that
// carries the error and the path.
void TestWords::fileReasons()
{
    QFETCH(int, err);
    QFETCH(QString, path);
    QFETCH(QString, text);
    QCOMPARE(reason_for_file_error(err, path), text);
    QCOMPARE(failure_text(FailureReason::file(err, path)), text);
}

void TestWords::folderErrors_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("window");
    // The only row where the two differ: for a missing parent the window keeps its own short
    // message.
    QTest::newRow("parent missing") << ENOENT << "Složku /x/g nelze vytvořit: složka, do které patří, neexistuje."
                                    << "Invalid filename";
    QTest::newRow("a file there") << EEXIST << "Složku /x/g nelze vytvořit: soubor tohoto jména už existuje."
                                  << "Složku /x/g nelze vytvořit: soubor tohoto jména už existuje.";
    QTest::newRow("access") << EACCES << "Složku /x/g nelze vytvořit: přístup odepřen."
                            << "Složku /x/g nelze vytvořit: přístup odepřen.";
}

// Both functions get the same error and path, so a difference between the columns comes from the
// wording alone.
void TestWords::folderErrors()
{
    QFETCH(int, err);
    QTEST(folder_error_text(err, "/x/g"), "commandLine");
    QTEST(window_folder_error_text(err, "/x/g"), "window");
}

void TestWords::dates_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("full");
    // Builds a date in local time, so the expected hours hold in whatever time zone the test runs.
    auto local = [](int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
    const QDateTime now = local(2026, 12, 17, 18, 5);
    // Seconds are cut off, not rounded: 15:34:49 stays 15:34.
    QTest::newRow("today") << local(2026, 12, 17, 15, 34, 49) << now << "dnes 15:34" << "17. 12. 2026 15:34";
    // The hour has no leading zero, the minutes always have two digits.
    QTest::newRow("today, a morning") << local(2026, 12, 17, 9, 5) << now << "dnes 9:05" << "17. 12. 2026 9:05";
    QTest::newRow("midnight") << local(2026, 12, 17, 0, 0) << now << "dnes 0:00" << "17. 12. 2026 0:00";
    // Yesterday goes by the calendar, not by hours: this moment is only some 18 hours before now.
    QTest::newRow("yesterday") << local(2026, 12, 16, 23, 59) << now << "včera 23:59" << "16. 12. 2026 23:59";
    // Less than 48 hours before now (46 hours and 5 minutes), but two calendar days back, so the
    // full date is used.
    QTest::newRow("two days ago") << local(2026, 12, 15, 20, 0) << now << "15. 12. 2026 20:00" << "15. 12. 2026 20:00";
    QTest::newRow("older") << local(2025, 3, 1, 7, 30) << now << "1. 3. 2025 7:30" << "1. 3. 2025 7:30";
    // Just under two hours apart, yet the day, the month and the year all change, so comparing day
    // numbers within one year would not do.
    QTest::newRow("yesterday over a year's end") << local(2026, 12, 31, 22, 15) << local(2027, 1, 1, 0, 10)
                                                 << "včera 22:15" << "31. 12. 2026 22:15";
    // Same day and month but another year, which must not pass for today.
    QTest::newRow("a year ago to the day") << local(2026, 1, 1, 0, 5) << local(2027, 1, 1, 0, 10)
                                           << "1. 1. 2026 0:05" << "1. 1. 2026 0:05";
    // 2026 is not a leap year, so 28 February is the day right before 1 March.
    QTest::newRow("yesterday over a month's end") << local(2026, 2, 28, 12, 0) << local(2026, 3, 1, 8, 0)
                                                  << "včera 12:00" << "28. 2. 2026 12:00";
    // There is no word for tomorrow; a later day gets its full date.
    QTest::newRow("a day after now") << local(2026, 12, 18, 9, 0) << now << "18. 12. 2026 9:00" << "18. 12. 2026 9:00";
    // The history keeps UTC; the words are local.
    const QDateTime utc = local(2026, 12, 17, 15, 34).toUTC();
    // The same moment as 15:34 local time, so the conversion back must give the same words in any
    // time zone.
    QTest::newRow("from UTC") << utc << now << "dnes 15:34" << "17. 12. 2026 15:34";
}

void TestWords::dates()
{
    QFETCH(QDateTime, at);
    QFETCH(QDateTime, now);
    // Only this text depends on now; the full form below is made from the date alone.
    QTEST(when_text(at, now), "when");
    QTEST(date_time_text(at), "full");
}

// Starts the tests with no GUI application, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TestWords)
void TestWords::updateSentences_data()
{
    // The column types must match the streamed values exactly, which is why the rows write their
    // numbers as 0LL and not as 0.
    QTest::addColumn<qint64>("fresh");       // saved from 11 on
    QTest::addColumn<qint64>("again");
    QTest::addColumn<qint64>("refetched");
    QTest::addColumn<QString>("failed");     // numbers
    QTest::addColumn<qint64>("gaps");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QString>("sentence");

    // Two new pictures from 11 on give the range 11–12. Czech changes the noun with the count, so
    // the rows use 1, 2, 3, 5, 7 and 0 to reach its different forms.
    QTest::newRow("new and a deleted one again")
        << 2LL << 0LL << 1LL << "" << 0LL << false << "Staženy 2 nové obrázky (č. 11–12); 1 smazaný stažen znovu.";
    // With nothing new but something fetched again the sentence opens with "Žádné nové obrázky",
    // unlike the row with failures below, which says "Staženo 0".
    QTest::newRow("only deleted ones again")
        << 0LL << 0LL << 3LL << "" << 0LL << false << "Žádné nové obrázky; 3 smazané staženy znovu.";
    // A picture that failed last time and is saved now gets a sentence of its own and is not added
    // to the new ones.
    QTest::newRow("a hole filled") << 1LL << 1LL << 0LL << "" << 0LL << false
                                   << "Stažen 1 nový obrázek (č. 11). Stažen také 1 obrázek, který se minule "
                                      "nepodařilo stáhnout.";
    // Failures are listed by number because they can be tried again by name; a gap on the server
    // is only counted.
    QTest::newRow("failures named, gaps counted")
        << 5LL << 0LL << 0LL << "3 7" << 1LL << false
        << "Staženo 5 nových obrázků (č. 11–15). 2 obrázky se nepodařilo stáhnout (č. 3, 7). 1 obrázek na serveru "
           "chybí.";
    // Seven failures, of which the first five are named and the rest become an ellipsis; the count
    // in the sentence is still 7.
    QTest::newRow("many failures cut short")
        << 0LL << 0LL << 0LL << "1 2 3 4 5 6 7" << 0LL << false
        << "Staženo 0 nových obrázků. 7 obrázků se nepodařilo stáhnout (č. 1, 2, 3, 4, 5, …).";
    // The note on the unread history comes last and leaves the sentence about the pictures as it
    // was.
    QTest::newRow("the history unread")
        << 1LL << 0LL << 0LL << "" << 0LL << true
        << "Stažen 1 nový obrázek (č. 11). Historii sérií se nepodařilo přečíst, co už je staženo, se určilo podle "
           "souborů ve složce.";
}

void TestWords::updateSentences()
{
    QFETCH(qint64, fresh);
    QFETCH(qint64, again);
    QFETCH(qint64, refetched);
    QFETCH(QString, failed);
    QFETCH(qint64, gaps);
    QFETCH(bool, unread);
    QFETCH(QString, sentence);
    UpdateOutcome o;
    o.freshSaved = fresh;
    o.from = 11;
    // The range ends at 10 + fresh: 5 new pictures give 11 to 15. With none it ends at 10, before
    // its start, and the expected sentences then show no range.
    o.to = 10 + fresh;
    o.againSaved = again;
    o.refetchedSaved = refetched;
    // Splits "3 7" into 3 and 7. Skipping empty parts makes an empty column mean no failures
    // instead of one failure numbered 0.
    for (const QString& n : failed.split(' ', Qt::SkipEmptyParts))
        o.failedNumbers.push_back(n.toLongLong());
    // Taken from the list, so the count and the numbers named can never disagree within a row.
    o.failed = qint64(o.failedNumbers.size());
    o.gaps = gaps;
    o.historyUnread = unread;
    QCOMPARE(updateSummary(o), sentence);
}

#include "tst_words.moc"
