// What "Stáhnout nové obrázky" fetches, decided from the history, the folder and the end found.

#include "job/update_plan.h"

#include <QtTest>

namespace {

// "1s 2f 3m 4c 5p 6t": saved, failed, missing, a copy, a placeholder, trashed.
std::map<qint64, ImageState> states(const QString& text)
{
    std::map<qint64, ImageState> out;
    // Empty parts are skipped, so an empty text gives an empty map, which stands for a series
    // without a history.
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts)) {
        const QChar c = item.back();
        // Any letter not listed reads as Missing, "m" among them.
        const ImageState s = c == 's' ? ImageState::Saved
            : c == 'f'                 ? ImageState::Failed
            : c == 'c'                 ? ImageState::Copy
            : c == 'p'                 ? ImageState::Placeholder
            : c == 't'                 ? ImageState::Trashed
                                       : ImageState::Missing;
        // Cuts off the letter and keeps the number, so "12m" becomes 12. A number given twice
        // keeps its last state.
        out[item.chopped(1).toLongLong()] = s;
    }
    return out;
}

// The result is a set, so the order in which a row lists its files doesn't matter.
std::set<qint64> numbers(const QString& text)
{
    std::set<qint64> out;
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts))
        out.insert(item.toLongLong());
    return out;
}

// Keeps the order of the vector, so the comparisons check the order of fetching too, such as "16
// 15 14" in a descending series.
QString joined(const std::vector<qint64>& v)
{
    QStringList out;
    for (qint64 n : v)
        out << QString::number(n);
    return out.join(' ');
}

QString why(SkipReason r)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a reason is added.
    switch (r) {
    case SkipReason::Saved:
        return "saved";
    case SkipReason::Deleted:
        return "deleted";
    case SkipReason::Absent:
        return "absent";
    case SkipReason::Missing:
        return "missing";
    case SkipReason::Gone:
        return "gone";
    }
    // Reached only by a value outside the cases above; the empty text then matches no expected
    // reason.
    return {};
}

} // namespace

// Each test is a table: the _data slot fills the rows and the slot of the same name runs once for
// each of them. No server, file or history is touched, since the inputs are built from short
// texts.
class TestUpdatePlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void namesGiven_data();
    void namesGiven();
};

void TestUpdatePlan::plan_data()
{
    // Column names and types must match the QFETCH lines in plan(). That is why the numbers in the
    // rows are written with LL, the type behind qint64.
    QTest::addColumn<qint64>("first");
    // The counter in the file name of the first image; the others count up from it, whichever way
    // the image numbers run.
    QTest::addColumn<qint64>("counterStart");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("recorded");
    // Image numbers, not the counters in the file names: the row starting at counter 7 lists 121
    // to 123.
    QTest::addColumn<QString>("present");
    QTest::addColumn<qint64>("lastKnown");   // -1: the history knows no end
    QTest::addColumn<qint64>("end");         // -1: the server has not even the first
    QTest::addColumn<bool>("refetchDeleted");
    // Numbers within the range already known that are fetched once more: failures, holes and, when
    // asked for, deleted files.
    QTest::addColumn<QString>("again");
    // Numbers past the known end, up to the end found now.
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("counters");   // of every number fetched
    QTest::addColumn<QString>("notSaved");   // skipped for a reason other than its file being there
    QTest::addColumn<QString>("refetched");
    QTest::addColumn<qint64>("misfit");      // -1: the files fit

    QTest::newRow("grown") << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 3 4 5" << 5LL << 9LL << false << ""
                           << "6 7 8 9" << "6 7 8 9" << "" << "" << -1LL;
    QTest::newRow("unchanged") << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 3 4 5" << 5LL << 5LL << false << ""
                               << "" << "" << "" << "" << -1LL;
    // The end moved back from 5 to 3. Image 4 is past it too, but its file is there, so it counts
    // as saved and isn't listed as gone.
    QTest::newRow("shrunk: the failed one past the end is gone")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5f" << "1 2 3 4" << 5LL << 3LL << false << "" << "" << "" << "5 gone"
        << "" << -1LL;
    // 2 and 4 lie within the known end of 5, so a recorded gap there is not asked about again.
    QTest::newRow("known gaps stay gaps") << 1LL << 1LL << false << "1s 2m 3s 4m 5s" << "1 3 5" << 5LL << 7LL << false
                                          << "" << "6 7" << "6 7" << "2 missing, 4 missing" << "" << -1LL;
    // The first job stopped at 5, which the server lacks; the end known since is 12.
    QTest::newRow("a known gap after the last saved: not asked, no stop")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5m" << "1 2 3 4" << 12LL << 12LL << false << "" << "6 7 8 9 10 11 12"
        << "6 7 8 9 10 11 12" << "5 missing" << "" << -1LL;
    // Fetching deleted files again is switched on here, and still 4 stays out: that option doesn't
    // bring back a trashed file.
    QTest::newRow("copies, placeholders and trashed files are left alone")
        << 1LL << 1LL << false << "1s 2c 3p 4t 5s" << "1 5" << 5LL << 6LL << true << "" << "6" << "6"
        << "2 missing, 3 missing, 4 deleted" << "" << -1LL;
    // The known end is 2, so the gap recorded at 3 doesn't hold any more. Had the known end
    // reached 3, it would be skipped as missing.
    QTest::newRow("a missing one past the known end is new again")
        << 1LL << 1LL << false << "1s 2s 3m" << "1 2" << 2LL << 4LL << false << "" << "3 4" << "3 4" << "" << ""
        << -1LL;
    // Recorded as saved but without a file, image 3 is taken as deleted by the user.
    QTest::newRow("deleted files are left alone")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 4 5" << 5LL << 5LL << false << "" << "" << ""
        << "3 deleted" << "" << -1LL;
    // Image 3 is expected both in the numbers fetched again and in the refetched ones, which tell
    // it apart from an earlier failure.
    QTest::newRow("deleted files fetched again when asked")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 4 5" << 5LL << 6LL << true << "3" << "6" << "3 6" << ""
        << "3" << -1LL;
    QTest::newRow("earlier failures") << 1LL << 1LL << false << "1s 2f 3s" << "1 3" << 3LL << 3LL << false << "2"
                                      << "" << "2" << "" << "" << -1LL;
    // Asked for again last time and failed again: asked for again this time.
    QTest::newRow("a failure that failed again is asked for again")
        << 1LL << 1LL << false << "1s 2f 3s 4s" << "1 3 4" << 4LL << 6LL << false << "2" << "5 6" << "2 5 6" << ""
        << "" << -1LL;
    // 4 has neither a record nor a file but lies below the known end of 6, so it is fetched along
    // with the failed 3. 5 and 6 have no record either, and their files are enough.
    QTest::newRow("holes a stopped job left") << 1LL << 1LL << false << "1s 2s 3f" << "1 2 5 6" << 6LL << 6LL
                                              << false << "3 4" << "" << "3 4" << "" << "" << -1LL;
    // A parallel job cancelled: 26–40 saved, 25 never ended.
    QTest::newRow("a hole an interrupted parallel job left")
        << 21LL << 21LL << false << "21s 22s 23s 24s" << "21 22 23 24 26 27 28 29 30" << 30LL << 32LL << false << "25"
        << "31 32" << "25 31 32" << "" << "" << -1LL;
    // Three rules at once: the failure at 2 is fetched before the new 6 to 9, and the deleted 3 is
    // left out.
    QTest::newRow("grown, a failure and a deleted file")
        << 1LL << 1LL << false << "1s 2f 3s 4s 5s" << "1 4 5" << 5LL << 9LL << false << "2" << "6 7 8 9"
        << "2 6 7 8 9" << "3 deleted" << "" << -1LL;
    // With no known end and no files, the failed 1 and 2 count as new, not as fetched again.
    QTest::newRow("nothing saved yet") << 1LL << 1LL << false << "1f 2f" << "" << -1LL << 3LL << false << ""
                                       << "1 2 3" << "1 2 3" << "" << "" << -1LL;
    // No end is set at all. The failed 2 is gone, while 1 is still saved because its file is
    // there.
    QTest::newRow("the server has none") << 1LL << 1LL << false << "1s 2f" << "1" << 2LL << -1LL << false << "" << ""
                                         << "" << "2 gone" << "" << -1LL;
    // Image numbers fall while counters rise: 18 is two steps from 20 and gets counter 1 + 2 = 3,
    // and 16, 15 and 14 get 5, 6 and 7.
    QTest::newRow("descending") << 20LL << 1LL << true << "20s 19s 18f 17s" << "20 19 17" << 17LL << 14LL << false
                                << "18" << "16 15 14" << "3 5 6 7" << "" << "" << -1LL;
    // Image 124 is three steps from 121, so its counter is 7 + 3 = 10.
    QTest::newRow("counter start other than 1")
        << 121LL << 7LL << false << "121s 122s 123s" << "121 122 123" << 123LL << 125LL << false << "" << "124 125"
        << "10 11" << "" << "" << -1LL;
    // The highest file, 5, serves as the known end. The hole at 3 is "absent" and not "deleted",
    // as no record says it was ever saved.
    QTest::newRow("the folder alone") << 1LL << 1LL << false << "" << "1 2 4 5" << -1LL << 7LL << false << ""
                                      << "6 7" << "6 7" << "3 absent" << "" << -1LL;
    // The same hole at 3 is filled when deleted files are asked for, and it counts as refetched.
    QTest::newRow("the folder alone, fetched again when asked")
        << 1LL << 1LL << false << "" << "1 2 4 5" << -1LL << 5LL << true << "3" << "" << "3" << "" << "3" << -1LL;
    // The file of 3 lies past the recorded end of 2, so new images begin at 4.
    QTest::newRow("a file of a number not recorded counts as saved")
        << 1LL << 1LL << false << "1s 2s" << "1 2 3" << 2LL << 4LL << false << "" << "4" << "4" << "" << "" << -1LL;
    // A folder the history does not know, saved with -c 101: matched by the
    // same counter, its files are 1–4 and 5 is new.
    QTest::newRow("an unknown folder matched with -c") << 1LL << 101LL << false << "" << "1 2 3 4" << -1LL << 5LL
                                                       << false << "" << "5" << "105" << "" << "" << -1LL;
    // The same folder matched without -c: its files read as 101–104, past the end.
    QTest::newRow("an unknown folder matched without -c")
        << 1LL << 1LL << false << "" << "101 102 103 104" << -1LL << 5LL << false << "" << "" << "" << "" << ""
        << 104LL;
}

void TestUpdatePlan::plan()
{
    QFETCH(qint64, first);
    QFETCH(qint64, counterStart);
    QFETCH(bool, descending);
    QFETCH(QString, recorded);
    QFETCH(QString, present);
    QFETCH(qint64, lastKnown);
    QFETCH(qint64, end);
    QFETCH(bool, refetchDeleted);
    QFETCH(QString, again);
    QFETCH(QString, fresh);
    QFETCH(QString, counters);
    QFETCH(QString, notSaved);
    QFETCH(QString, refetched);
    QFETCH(qint64, misfit);

    UpdateInput in;
    // The width of 3 is the same for every row, as only numbers and counters are compared here,
    // never whole file names.
    in.shape = {first, counterStart, 3, descending};
    in.recorded = states(recorded);
    in.present = numbers(present);
    // -1 in a row leaves the optional unset, which is how the plan learns that the server has no
    // end to offer.
    if (end >= 0)
        in.end = end;
    if (lastKnown >= 0)
        in.lastKnown = lastKnown;
    in.refetchDeleted = refetchDeleted;
    const UpdatePlan p = planUpdate(in);

    QCOMPARE(joined(p.again), again);
    QCOMPARE(joined(p.fresh), fresh);
    QStringList c;
    // Goes through fetch(), which is expected to give the numbers fetched again first and the new
    // ones after them, and turns each into its counter.
    for (qint64 n : p.fetch())
        c << QString::number(in.shape.counter(n));
    QCOMPARE(c.join(' '), counters);
    QStringList skipped;
    for (const auto& [n, r] : p.skipped) {
        // A number skipped as saved must have its file in the folder. The other reasons are
        // collected as text for the comparison below.
        if (r == SkipReason::Saved)
            QVERIFY2(in.present.count(n), qPrintable(QString::number(n)));
        else
            skipped << QString("%1 %2").arg(n).arg(why(r));
    }
    QCOMPARE(skipped.join(", "), notSaved);
    QCOMPARE(joined({p.refetched.begin(), p.refetched.end()}), refetched);
    // None of the rows uses -1 as a real number, so it can stand for an unset misfit.
    QCOMPARE(p.misfit.value_or(-1), misfit);
    // Every number known or up to the end is accounted for exactly once.
    std::set<qint64> seen;
    // insert() reports false for a number already seen, so one that is listed twice, or both
    // fetched and skipped, fails the test.
    for (qint64 n : p.fetch())
        QVERIFY(seen.insert(n).second);
    for (const auto& s : p.skipped)
        QVERIFY(seen.insert(s.first).second);
    // When the files don't fit the series the plan need not cover the recorded numbers, so the
    // check is left out.
    if (!p.misfit)
        for (const auto& [n, s] : in.recorded)
            QVERIFY(seen.count(n));
}

void TestUpdatePlan::namesGiven_data()
{
    // The history has the series as "obr", width 3, counter from 101.
    QTest::addColumn<QString>("base");     // empty: not given
    QTest::addColumn<int>("width");        // 0: not given
    QTest::addColumn<qint64>("counter");   // -1: not given
    QTest::addColumn<bool>("refused");
    QTest::newRow("none given: the history's") << "" << 0 << -1LL << false;
    QTest::newRow("the history's own given") << "obr" << 3 << 101LL << false;
    // This row and the next two each change one name and leave the others out, so each of the
    // three comparisons has to refuse by itself.
    QTest::newRow("another base") << "img" << 0 << -1LL << true;
    QTest::newRow("another width") << "" << 4 << -1LL << true;
    QTest::newRow("another counter") << "" << 0 << 1LL << true;
}

void TestUpdatePlan::namesGiven()
{
    QFETCH(QString, base);
    QFETCH(int, width);
    QFETCH(qint64, counter);
    QFETCH(bool, refused);
    // Starts with nothing given; only values that a row really gives are set, as an unset one
    // can't contradict the history.
    GivenNames given;
    if (!base.isEmpty())
        given.base = base;
    if (width > 0)
        given.width = width;
    // Zero would count as a given counter, unlike a width of zero, so "not given" is -1 here.
    if (counter >= 0)
        given.counterStart = counter;
    QCOMPARE(namesContradict("obr", SeriesShape{1, 101, 3, false}, given), refused);
}

// The functions tested need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestUpdatePlan)
#include "tst_update_plan.moc"
