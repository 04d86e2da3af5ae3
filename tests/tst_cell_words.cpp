// The words of a cell of "Náhledy série" for every state a number can be
// in, whether a job, the history or the check of a folder told of it.

#include "words/cell_words.h"

#include <QtTest>

// Qt Test runs fromJob() and fromHistory() once for each row of the _data slot of the same name,
// while offeredAgain() has no table and loops over states itself. The names must keep matching, or
// a test loses its rows.
class TestCellWords : public QObject {
    Q_OBJECT
private slots:
    void fromJob_data();
    void fromJob();
    void fromHistory_data();
    void fromHistory();
    void offeredAgain();
};

void TestCellWords::fromJob_data()
{
    // The enum travels as an int and is cast back in fromJob(), so the column needs no metatype
    // for ImageStatus. The columns' types must match the QFETCH types there exactly.
    QTest::addColumn<int>("status");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("text");
    const FailureReason none;
    // Three statuses share one text: a number waiting for a retry after a 503 reads just like one
    // still queued, its reason left out.
    QTest::newRow("queued") << int(ImageStatus::Queued) << none << "č. 57 – čeká se";
    QTest::newRow("pausing") << int(ImageStatus::Pausing) << none << "č. 57 – čeká se";
    QTest::newRow("retry") << int(ImageStatus::RetryWait) << FailureReason::status(503) << "č. 57 – čeká se";
    QTest::newRow("running") << int(ImageStatus::Running) << none << "č. 57 – stahuje se";
    QTest::newRow("saved") << int(ImageStatus::Saved) << none << "č. 57";
    QTest::newRow("already there") << int(ImageStatus::AlreadyThere) << none << "č. 57";
    QTest::newRow("empty") << int(ImageStatus::Empty) << none << "č. 57 – prázdný soubor";
    // The number in brackets comes from the reason, not from the status: 404 and 410 are each
    // shown, while a web page sent in place of a picture has no code and leaves the bare word.
    QTest::newRow("404") << int(ImageStatus::Missing) << FailureReason::status(404) << "č. 57 – chybí (404)";
    QTest::newRow("410") << int(ImageStatus::Missing) << FailureReason::status(410) << "č. 57 – chybí (410)";
    QTest::newRow("a page") << int(ImageStatus::Missing) << FailureReason::of(Failure::WebPage) << "č. 57 – chybí";
    QTest::newRow("failed") << int(ImageStatus::Failed) << FailureReason::status(500)
                            << "č. 57 – nepodařilo se stáhnout";
    QTest::newRow("stalled") << int(ImageStatus::Failed) << FailureReason::stall(60000)
                             << "č. 57 – nepodařilo se stáhnout";
    // The 12 given to samePicture() is the number the text ends with; 57 is the cell's own.
    QTest::newRow("copy") << int(ImageStatus::Copy) << FailureReason::samePicture(12) << "č. 57 – stejný jako č. 12";
    QTest::newRow("placeholder") << int(ImageStatus::Placeholder)
                                 << FailureReason::placeholderRedirect("http://h/none.png")
                                 << "č. 57 – zástupný obrázek";
    QTest::newRow("stopped") << int(ImageStatus::Stopped) << FailureReason::cancelled() << "č. 57 – zastaveno";
}

void TestCellWords::fromJob()
{
    QFETCH(int, status);
    QFETCH(FailureReason, reason);
    QFETCH(QString, text);
    CellFacts c;
    c.number = 57;
    c.state = cellState(ImageStatus(status));
    c.reason = reason;
    QCOMPARE(cellText(c), text);
    // The expected text doubles as the expected flag: only the bare "č. 57" of Saved and
    // AlreadyThere means a picture is shown. A new row with a suffix therefore also claims that
    // its state shows none.
    QCOMPARE(showsPicture(c.state), text == "č. 57");
}

void TestCellWords::fromHistory_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("saved") << int(ImageState::Saved) << "č. 3";
    QTest::newRow("missing") << int(ImageState::Missing) << "č. 3 – chybí";
    QTest::newRow("failed") << int(ImageState::Failed) << "č. 3 – nepodařilo se stáhnout";
    // The history keeps a copy's reason in words only: the earlier number is not known.
    QTest::newRow("copy") << int(ImageState::Copy) << "č. 3 – stejný jako dřívější";
    QTest::newRow("placeholder") << int(ImageState::Placeholder) << "č. 3 – zástupný obrázek";
    QTest::newRow("trashed") << int(ImageState::Trashed) << "č. 3 – v koši";
}

void TestCellWords::fromHistory()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // The facts are filled by position, so the order of the fields in CellFacts matters here. The
    // reason is left empty, which is why Missing reads "chybí" without a code, unlike the 404 row
    // of fromJob_data().
    QCOMPARE(cellText({3, cellState(ImageState(state)), {}, std::nullopt}), text);
}

void TestCellWords::offeredAgain()
{
    // Whatever came to no good file is fetched again on asking; a saved, a
    // waiting or a missing one (the server has none) is not.
    for (CellState s : {CellState::Failed, CellState::Stopped, CellState::Copy, CellState::Placeholder,
                        CellState::Trashed, CellState::Damaged, CellState::Empty})
        QVERIFY(canFetchAgain(s));
    // Both lists are written out by hand, so a state added to CellState goes unchecked until it is
    // put in one of them.
    for (CellState s : {CellState::Saved, CellState::Waiting, CellState::Running, CellState::Missing, CellState::Unknown})
        QVERIFY(!canFetchAgain(s));
    // Neither table above has a row for these two texts, so they are checked here.
    QCOMPARE(cellText({7, CellState::Damaged, {}, std::nullopt}), QString("č. 7 – poškozený"));
    QCOMPARE(cellText({7, CellState::Unknown, {}, std::nullopt}), QString("č. 7 – není ve složce"));
}

QTEST_APPLESS_MAIN(TestCellWords)
#include "tst_cell_words.moc"
