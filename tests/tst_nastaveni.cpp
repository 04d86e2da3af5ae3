// The settings as kept on disk: what is written, and what a damaged or
// hand-edited file reads as.

#include "job/nastaveni.h"

#include "fixtures.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Saves settings to real files, reads them back, and checks what damaged or out-of-range values
// read as. One test makes the full trip through the program's own save and load functions; the
// other writes a small hand-made file for each row of its table and compares the result with an
// expected Nastaveni, which this declaration lets a table column hold. Both work in one temporary
// folder, which initTestCase has to set before the first QSettings is made.
Q_DECLARE_METATYPE(Nastaveni)

class TestNastaveni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void unreadableValuesFallBack_data();
    void unreadableValuesFallBack();

private:
    QTemporaryDir dir;
};

void TestNastaveni::initTestCase()
{
    QVERIFY(dir.isValid());
    // Affects only QSettings objects made afterwards. Without it the test would read and overwrite
    // the settings of whoever runs it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
}

void TestNastaveni::roundTrip()
{
    {
        const QSettings empty(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
        QCOMPARE(nacti_nastaveni(empty), Nastaveni{});
        // The agent names the program's version, the one CMake gives it.
        QCOMPARE(nacti_nastaveni(empty).user_agent, QString("Pixlovec/" PIXLOVEC_VERSION));
    }
    Nastaveni n;
    n.parallel = 5;
    n.on_error = Nastaveni::PriChybe::Preskocit;
    // Zero is a value of its own here, as for probe_gap below, and must not come back as the
    // default.
    n.retries = 0;
    n.referer = Nastaveni::Referer::Vlastni;
    // The letter outside ASCII has to survive the file's encoding, as has the one in the cookie
    // path.
    n.referer_text = QStringLiteral("http://galerie.cz/ž/");
    n.skip_existing = true;
    n.probe_gap = 0;
    n.prefetch = false;
    n.server_time = false;
    n.placeholders = false;
    n.user_agent = QString();   // none sent: kept empty, not taken for the default
    n.cookies_file = QStringLiteral("/home/já/cookies.txt");
    // The line break has to be escaped in the file, or the second header would read as a key.
    n.headers = QStringLiteral("X-Token: abc\nAuthorization: Bearer t=1");
    n.pause_min = 1.5;
    n.pause_max = 600;
    n.max_per_server = 2;
    n.max_speed = 512;
    {
        // The block ends the life of this QSettings, which writes its changes to disk; the file is
        // read right after it.
        QSettings s(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
        uloz_nastaveni(s, n);
    }
    const QString file = dir.filePath("Pixlovec/Pixlovec.conf");
    const QByteArray text = read_file(file);
    // The choices are kept as words, not numbers. The line break after user_agent= makes sure that
    // its value really is empty.
    for (const char* line : {"parallel=5", "on_error=skip", "retries=0", "referer=custom", "skip_existing=true",
                             "probe_gap=0", "prefetch=false", "server_time=false", "placeholders=false", "user_agent=\n", "pause_min=1.5", "pause_max=600",
                             "max_per_server=2", "max_speed=512"})
        QVERIFY2(text.contains(line), text.constData());

    // Read back by another QSettings that knows nothing of the first.
    QSettings again(file, QSettings::IniFormat);
    QCOMPARE(nacti_nastaveni(again), n);

    // Saves over existing keys. referer_text stays set although the referer is no longer the
    // custom one, and has to be kept.
    n.referer = Nastaveni::Referer::Slozka;
    n.on_error = Nastaveni::PriChybe::Ukoncit;
    n.skip_existing = false;
    uloz_nastaveni(again, n);
    // Puts the changes on disk before another QSettings reads the file.
    again.sync();
    QCOMPARE(nacti_nastaveni(QSettings(file, QSettings::IniFormat)), n);
}

void TestNastaveni::unreadableValuesFallBack_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<Nastaveni>("expected");
    const Nastaveni defaults;
    // Many of these stand just past a limit: parallel=9 where 8 is still read, retries=11 where 10
    // is, max_speed=1048577 where 1048576 is. Switches are the words true and false, so 1, 0, no
    // and off leave the default.
    for (const char* line : {"parallel=abc", "parallel=9", "parallel=0", "parallel=", "retries=-1", "retries=11",
                             "retries=2.5", "on_error=maybe", "on_error=STOP", "referer=foo", "skip_existing=perhaps",
                             "skip_existing=1", "probe_gap=-1", "probe_gap=21", "probe_gap=x", "prefetch=no",
                             "prefetch=0", "server_time=no", "placeholders=off", "pause_min=-1", "pause_min=600.1", "pause_min=abc", "pause_max=-0.5",
                             "pause_max=601", "max_per_server=-1", "max_per_server=9", "max_per_server=x",
                             "max_speed=-1", "max_speed=1048577", "max_speed=1.5"})
        QTest::newRow(line) << QByteArray(line) << defaults;

    // The pause is a range: a maximum below the minimum falls back to it.
    Nastaveni pauza;
    pauza.pause_min = 2.5;
    pauza.pause_max = 2.5;
    QTest::newRow("pause_max below pause_min") << QByteArray("pause_min=2.5\npause_max=1") << pauza;
    pauza.pause_max = 4;
    QTest::newRow("pause_max above pause_min") << QByteArray("pause_min=2.5\npause_max=4") << pauza;
    Nastaveni desetiny;
    // Pauses are rounded to tenths, not cut: 0.26 reads as 0.3, where cutting would give 0.2.
    desetiny.pause_max = 0.3;
    QTest::newRow("pause in tenths") << QByteArray("pause_max=0.26") << desetiny;
    Nastaveni server;
    server.user_agent = QString();
    server.max_per_server = 8;
    server.max_speed = 1048576;
    QTest::newRow("no agent, the largest limits")
        << QByteArray("user_agent=\nmax_per_server=8\nmax_speed=1048576") << server;

    Nastaveni edges;
    edges.parallel = 8;
    edges.retries = 10;
    edges.on_error = Nastaveni::PriChybe::Preskocit;
    edges.referer = Nastaveni::Referer::Slozka;
    edges.skip_existing = true;
    edges.probe_gap = 20;
    QTest::newRow("the largest values")
        << QByteArray("parallel=8\nretries=10\non_error=skip\nreferer=folder\nskip_existing=true\nprobe_gap=20")
        << edges;

    // Each key falls back alone.
    Nastaveni mixed;
    mixed.retries = 0;
    mixed.referer = Nastaveni::Referer::Vlastni;
    mixed.referer_text = QStringLiteral("http://x.cz/");
    QTest::newRow("one bad key among good ones")
        << QByteArray("parallel=99\nretries=0\nreferer=custom\nreferer_text=http://x.cz/\nskip_existing=false") << mixed;
}

void TestNastaveni::unreadableValuesFallBack()
{
    QFETCH(QByteArray, ini);
    QFETCH(Nastaveni, expected);
    static int n = 0;
    // A new name for each row, because QSettings may keep a file's contents in memory and serve
    // them again for the same path.
    const QString file = dir.filePath(QStringLiteral("edited%1.conf").arg(++n));
    write_file(file, "[General]\n" + ini + "\n");
    const QSettings s(file, QSettings::IniFormat);
    // The file itself has to be sound, so that a default in the result comes from the value and
    // not from a file that could not be parsed.
    QCOMPARE(s.status(), QSettings::NoError);
    QCOMPARE(nacti_nastaveni(s), expected);
}

// No windows or fonts are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestNastaveni)
#include "tst_nastaveni.moc"
