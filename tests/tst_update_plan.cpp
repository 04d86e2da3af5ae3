// What "Stáhnout nové obrázky" fetches, decided from the history, the folder and the end found.

#include "job/update_plan.h"

#include <QtTest>

namespace {

// "1s 2f 3m": saved, failed, missing.
std::map<qint64, ImageState> states(const QString& text)
{
    std::map<qint64, ImageState> out;
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts)) {
        const QChar c = item.back();
        const ImageState s = c == 's' ? ImageState::Saved : c == 'f' ? ImageState::Failed : ImageState::Missing;
        out[item.chopped(1).toLongLong()] = s;
    }
    return out;
}

std::set<qint64> numbers(const QString& text)
{
    std::set<qint64> out;
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts))
        out.insert(item.toLongLong());
    return out;
}

QString joined(const std::vector<qint64>& v)
{
    QStringList out;
    for (qint64 n : v)
        out << QString::number(n);
    return out.join(' ');
}

QString why(SkipReason r)
{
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
    return {};
}

} // namespace

class TestUpdatePlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
};

void TestUpdatePlan::plan_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("counterStart");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("present");
    QTest::addColumn<qint64>("end");   // -1: the server has not even the first
    QTest::addColumn<bool>("refetchDeleted");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("counters");   // of every number fetched
    QTest::addColumn<QString>("notSaved");   // skipped for a reason other than its file being there

    QTest::newRow("grown") << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 3 4 5" << 9LL << false << ""
                           << "6 7 8 9" << "6 7 8 9" << "";
    QTest::newRow("unchanged") << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 3 4 5" << 5LL << false << "" << ""
                               << "" << "";
    QTest::newRow("shrunk: the failed one past the end is gone")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5f" << "1 2 3 4" << 3LL << false << "" << "" << "" << "5 gone";
    QTest::newRow("holes stay holes") << 1LL << 1LL << false << "1s 2m 3s 4m 5s" << "1 3 5" << 7LL << false << ""
                                      << "6 7" << "6 7" << "2 missing, 4 missing";
    QTest::newRow("a missing one past the last saved is new again")
        << 1LL << 1LL << false << "1s 2s 3m" << "1 2" << 4LL << false << "" << "3 4" << "3 4" << "";
    QTest::newRow("deleted files are left alone")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 4 5" << 5LL << false << "" << "" << "" << "3 deleted";
    QTest::newRow("deleted files fetched again when asked")
        << 1LL << 1LL << false << "1s 2s 3s 4s 5s" << "1 2 4 5" << 6LL << true << "3" << "6" << "3 6" << "";
    QTest::newRow("earlier failures") << 1LL << 1LL << false << "1s 2f 3s" << "1 3" << 3LL << false << "2" << ""
                                      << "2" << "";
    QTest::newRow("grown, a failure and a deleted file")
        << 1LL << 1LL << false << "1s 2f 3s 4s 5s" << "1 4 5" << 9LL << false << "2" << "6 7 8 9" << "2 6 7 8 9"
        << "3 deleted";
    QTest::newRow("nothing saved yet") << 1LL << 1LL << false << "1f 2f" << "" << 3LL << false << "" << "1 2 3"
                                       << "1 2 3" << "";
    QTest::newRow("the server has none") << 1LL << 1LL << false << "1s 2f" << "1" << -1LL << false << "" << "" << ""
                                         << "2 gone";
    QTest::newRow("descending") << 20LL << 1LL << true << "20s 19s 18f 17s" << "20 19 17" << 14LL << false << "18"
                                << "16 15 14" << "3 5 6 7" << "";
    QTest::newRow("counter start other than 1")
        << 121LL << 7LL << false << "121s 122s 123s" << "121 122 123" << 125LL << false << "" << "124 125" << "10 11"
        << "";
    QTest::newRow("the folder alone") << 1LL << 1LL << false << "" << "1 2 4 5" << 7LL << false << "" << "6 7"
                                      << "6 7" << "3 absent";
    QTest::newRow("the folder alone, fetched again when asked")
        << 1LL << 1LL << false << "" << "1 2 4 5" << 5LL << true << "3" << "" << "3" << "";
    QTest::newRow("a file of a number not recorded counts as saved")
        << 1LL << 1LL << false << "1s 2s" << "1 2 3" << 4LL << false << "" << "4" << "4" << "";
}

void TestUpdatePlan::plan()
{
    QFETCH(qint64, first);
    QFETCH(qint64, counterStart);
    QFETCH(bool, descending);
    QFETCH(QString, recorded);
    QFETCH(QString, present);
    QFETCH(qint64, end);
    QFETCH(bool, refetchDeleted);
    QFETCH(QString, again);
    QFETCH(QString, fresh);
    QFETCH(QString, counters);
    QFETCH(QString, notSaved);

    UpdateInput in;
    in.shape = {first, counterStart, 3, descending};
    in.recorded = states(recorded);
    in.present = numbers(present);
    if (end >= 0)
        in.end = end;
    in.refetchDeleted = refetchDeleted;
    const UpdatePlan p = planUpdate(in);

    QCOMPARE(joined(p.again), again);
    QCOMPARE(joined(p.fresh), fresh);
    QStringList c;
    for (qint64 n : p.fetch())
        c << QString::number(in.shape.counter(n));
    QCOMPARE(c.join(' '), counters);
    QStringList skipped;
    for (const auto& [n, r] : p.skipped) {
        if (r == SkipReason::Saved)
            QVERIFY2(in.present.count(n), qPrintable(QString::number(n)));
        else
            skipped << QString("%1 %2").arg(n).arg(why(r));
    }
    QCOMPARE(skipped.join(", "), notSaved);
    // Every number known or up to the end is accounted for exactly once.
    std::set<qint64> seen;
    for (qint64 n : p.fetch())
        QVERIFY(seen.insert(n).second);
    for (const auto& s : p.skipped)
        QVERIFY(seen.insert(s.first).second);
    for (const auto& [n, s] : in.recorded)
        QVERIFY(seen.count(n));
}

QTEST_APPLESS_MAIN(TestUpdatePlan)
#include "tst_update_plan.moc"
