// What a job tells its observers, as values: the life of each image against
// a real server, compared as states, numbers and reasons, never as words.

#include "job/image_event.h"
#include "net/job_runner.h"

#include "fixtures.h"
#include "recording_view.h"
#include "test_server.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// One line per thing the job told, in the order told; progress reports left out.
struct RecordingObserver : JobObserver {
    // The defaulted comparison covers every field, so a value left at its default is checked as
    // well: a Saved line that carried an attempt number would not match.
    struct Told {
        QString what;            // "cleared", "started", "image", "ended"
        qint64 row = 0;
        ImageStatus status = ImageStatus::Queued;
        qint64 value = 0;        // started: the count; image: its number; ended: its End
        FailureReason reason;
        int attempt = 0, attempts = 0;
        bool missing = false, copy = false;
        bool operator==(const Told&) const = default;
    };
    // A line that is not an image's.
    static Told mark(const char* what, qint64 value = 0)
    {
        Told t;
        t.what = what;
        t.value = value;
        return t;
    }
    // Kept apart from ended: told holds the comparable digest of every line, while ended keeps
    // whole events, so file, size and reply facts can be checked later.
    std::vector<Told> told;
    std::optional<JobOutcome> outcome;
    std::vector<ImageEvent> ended;

    void jobCleared() override { told.push_back(mark("cleared")); }
    void jobStarted(const JobStart& s) override { told.push_back(mark("started", s.count)); }
    void imageChanged(const ImageEvent& e) override
    {
        // Progress comes through this same callback with report set. Recording it would put lines
        // into told that the exact sequence below has no place for.
        if (e.report)
            return;
        Told t = mark("image", e.number);
        t.row = e.row;
        t.status = e.status;
        t.reason = e.reason;
        t.attempt = e.attempt;
        t.attempts = e.attempts;
        t.missing = e.reply.missing;
        t.copy = e.reply.copy;
        told.push_back(t);
        // Entries go in as images finish, so with six images handled in order, index 0 is row 1
        // and index 3 is row 4.
        if (hasEnded(e.status))
            ended.push_back(e);
    }
    void jobEnded(const JobOutcome& o) override
    {
        // The End value is widened to qint64 to share the field that holds the count or image
        // number on other lines.
        told.push_back(mark("ended", qint64(o.end)));
        outcome = o;
    }
};

using Told = RecordingObserver::Told;

// Builds an expected line with the row also used as the image's number, which holds here because
// the job numbers its images from 1.
Told image(qint64 row, ImageStatus s, FailureReason why = {}, bool missing = false, bool copy = false)
{
    Told t = RecordingObserver::mark("image", row);
    t.row = row;
    t.status = s;
    t.reason = why;
    t.missing = missing;
    t.copy = copy;
    return t;
}

// Only this state is expected to carry attempt numbers; image() leaves both at zero.
Told retryWait(qint64 row, int attempt, int of)
{
    Told t = image(row, ImageStatus::RetryWait);
    t.attempt = attempt;
    t.attempts = of;
    return t;
}

} // namespace

class TestJobEvents : public QObject {
    Q_OBJECT
private slots:
    void everyKindOfEndInOrder();
};

void TestJobEvents::everyKindOfEndInOrder()
{
    // 1 saved, 2 missing (skipped), 3 after one retry, 4 a copy of 1,
    // 5 redirected to the host's placeholder, 6 stopped while it hangs.
    TestServer server;
    const QByteArray first = make_jpeg(QSize(12, 10));
    // A different size from the first picture, so row 3 is saved in its own right and not taken
    // for a copy of row 1.
    const QByteArray third = make_jpeg(QSize(14, 10));
    Reply typed = Reply::with(first);
    typed.headers = {{"Content-Type", "image/jpeg"}, {"ETag", "\"p1\""}};
    server.route("/g/p1.jpg", typed);
    server.route("/g/p2.jpg", [] { Reply r; r.status = 404; r.body = "gone"; return r; }());
    // The replies are used up in order: the first request gets 503, the retry gets the picture.
    server.route("/g/p3.jpg", std::vector<Reply>{[] { Reply r; r.status = 503; r.body = "busy"; return r; }(),
                                                 Reply::with(third)});
    // The same bytes as p1 under another address, so only the content can reveal the copy.
    server.route("/g/p4.jpg", Reply::with(first));
    server.route("/g/p5.jpg", Reply::redirect("/removed.png"));
    // The redirect target is a real picture, so row 5 must be told apart by where the answer came
    // from, not by a failed download.
    server.route("/removed.png", Reply::with(make_picture("PNG", QSize(5, 5))));
    server.route("/g/p6.jpg", Reply::with(first, Reply::Fault::StallBefore));

    QTemporaryDir dir;
    RecordingView view;
    RecordingObserver observer;
    TransferSettings base;
    // A short base delay keeps row 3's retry well inside the ten-second wait below.
    base.RetryBaseMs = 50;
    JobRunner runner(view, [](const QString&) {}, base);
    // The job holds a plain pointer to the observer, which is declared before the runner and so
    // outlives it.
    runner.job().setObservers({&observer});
    Nastaveni n;
    n.on_error = Nastaveni::PriChybe::Preskocit;
    // One retry gives row 3 exactly one RetryWait, attempt 1 of 1, before it runs again.
    n.retries = 1;
    n.prefetch = false;
    runner.start({server.url("/g/p1.jpg"), server.url("/g/p6.jpg"), dir.path(), "1", 1, "x"}, n);
    // Once p6 has been requested, rows 1 to 5 are done and row 6 hangs on its stalled reply, so
    // the stop lands at a known point.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount("/g/p6.jpg") == 1, 10000);
    runner.start({}, {});   // Stop
    QVERIFY(!runner.running());

    using S = ImageStatus;
    // Running appears only after a retry wait; a first attempt goes from Queued straight to its
    // end state.
    const std::vector<Told> expected{
        RecordingObserver::mark("cleared"),
        RecordingObserver::mark("started", 6),
        image(1, S::Queued),
        image(1, S::Saved),
        image(2, S::Queued),
        image(2, S::Missing, FailureReason::status(404), true),
        image(3, S::Queued),
        retryWait(3, 1, 1),
        image(3, S::Running),
        image(3, S::Saved),
        image(4, S::Queued),
        image(4, S::Copy, FailureReason::samePicture(1), true, true),
        image(5, S::Queued),
        image(5, S::Placeholder, FailureReason::placeholderRedirect(server.url("/removed.png")), true),
        image(6, S::Queued),
        image(6, S::Stopped),
        RecordingObserver::mark("ended", qint64(JobOutcome::End::Stopped)),
    };
    // Checked first because a failed QCOMPARE leaves the function, so the loop never indexes past
    // the end of told.
    QCOMPARE(observer.told.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Told& t = observer.told[i];
        QVERIFY2(t == expected[i], qPrintable(QString("step %1: %2 row %3 status %4 reason kind %5")
                                                  .arg(i)
                                                  .arg(t.what)
                                                  .arg(t.row)
                                                  .arg(int(t.status))
                                                  .arg(int(t.reason.kind))));
    }

    // What the saved ones carry: their file, its size, and the answer's facts.
    QCOMPARE(observer.ended[0].file, dir.filePath("x1.jpg"));
    QCOMPARE(observer.ended[0].bytes, qint64(first.size()));
    QCOMPARE(observer.ended[0].reply.contentType, QString("image/jpeg"));
    // The quotes are part of the ETag and must survive unchanged.
    QCOMPARE(observer.ended[0].reply.etag, QString("\"p1\""));
    QCOMPARE(observer.ended[0].reply.finalUrl, server.url("/g/p1.jpg"));
    QVERIFY(observer.ended[0].reply.fingerprint != 0);
    QCOMPARE(observer.ended[3].reply.fingerprint, observer.ended[0].reply.fingerprint);   // the copy's
    QCOMPARE(observer.ended[2].bytes, qint64(third.size()));

    // The matched "ended" line shows that jobEnded ran, so the optional holds a value here.
    const JobOutcome& o = *observer.outcome;
    QCOMPARE(o.count, qint64(6));
    QCOMPARE(o.saved, qint64(2));
    // Rows 2 and 5. With two saved and one copy that makes five of six; the stopped row 6 counts
    // in none of these totals.
    QCOMPARE(o.failed, qint64(2));   // a copy is no failure
    QCOMPARE(o.copies, qint64(1));
    QCOMPARE(o.bytes, qint64(first.size() + third.size()));
    QVERIFY(o.first);
    // Row 5 fails too, but the first failure, row 2, is the one kept.
    QCOMPARE(o.first->row, qint64(2));
    QCOMPARE(o.first->reason, FailureReason::status(404));
    server.releaseStalls();
}

QTEST_MAIN(TestJobEvents)
#include "tst_job_events.moc"
