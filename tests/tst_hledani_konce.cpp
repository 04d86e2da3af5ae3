// Where a series ends: the search's arithmetic against a fake server, a set
// of the numbers that exist, and how the server's answers are read.

#include "job/hledani_konce.h"
#include "job/hledani_zadani.h"

#include <QtTest>

#include <cmath>
#include <set>

namespace {

// The numbers of a series: `od` .. `od` + pocet - 1 without the holes.
struct Rada {
    // Inclusive first number, not always 1: the rows of konec_data also start at 0 and 37, so the
    // tested arithmetic cannot lean on the first number being 1.
    qint64 od = 1;
    qint64 pocet = 1;
    // Holes are given as absolute numbers, not offsets from `od`: {100, 2} in a series from 37
    // removes 100 and 101. They must lie inside the series and must not overlap, because obrazku()
    // simply adds their lengths up.
    std::vector<std::pair<qint64, qint64>> diry;   // (first missing, how many)

    // Plays the server: the test feeds its result back to the search as the answer about number n.
    // A number outside the range is missing, like one in a hole; both bounds of a hole are checked
    // half-open, so {300, 3} removes 300, 301 and 302.
    bool je(qint64 n) const
    {
        if (n < od || n >= od + pocet)
            return false;
        for (const auto& [d, k] : diry)
            if (n >= d && n < d + k)
                return false;
        return true;
    }
    // The last number of the range, holes or not. It is the last existing image only while no hole
    // reaches the end, which the rows take care to respect.
    qint64 posledni() const { return od + pocet - 1; }
    // How many images exist: 1000 numbers with two holes of 3 give 994. The bound on the number of
    // questions in konec() is computed from this, not from the length of the range.
    qint64 obrazku() const
    {
        qint64 n = pocet;
        for (const auto& d : diry)
            n -= d.second;
        return n;
    }
};

} // namespace

// Needed so that a Rada can travel through the QVariant based columns of QTest and come back
// through QFETCH. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Rada)

class TestHledaniKonce : public QObject {
    Q_OBJECT
private slots:
    void konec_data();
    void konec();
    void prvniChybi();
    void nejvyssiCislo();
    void text_data();
    void text();
    void odpoved_data();
    void odpoved();
    void zadani_data();
    void zadani();
    void searchInput_data();
    void searchInput();
};

void TestHledaniKonce::konec_data()
{
    QTest::addColumn<Rada>("rada");
    QTest::addColumn<int>("mezera");
    // The end it must find; -1 when a hole wider than the gap may end it early.
    QTest::addColumn<qint64>("konec");

    // Series without holes, where the end is plain arithmetic: 7 images from 37 must end at 43.
    // The lengths run from a single image to 100000, so both the shortest search and a long
    // doubling are covered.
    for (qint64 pocet : {1, 2, 7, 120, 1000, 100000})
        for (qint64 od : {0, 1, 37})
            QTest::addRow("%lld images from %lld", pocet, od) << Rada{od, pocet, {}} << 3 << od + pocet - 1;

    // One hole in a series that starts at 1, so a position in the series and its number are the
    // same thing here.
    for (qint64 pocet : {7, 120, 1000, 100000}) {
        for (qint64 dira : {1, 3, 4}) {
            // Just after the first, on a doubled step, in the middle, just before the last.
            for (qint64 kde : {qint64(2), qint64(5), pocet / 2, pocet - dira - 1}) {
                // Number 1 must exist and the last number must survive the hole. With 7 images a
                // hole of 3 at 5 would cover 5 to 7 and move the end, so it is skipped; at 3 it
                // covers 3 to 5 and 7 stays the end.
                if (kde < 2 || kde + dira > pocet)
                    continue;
                // For 120 images and a hole of 3 the last position is 116: numbers 116 to 118 are
                // missing, 119 and 120 exist.
                const Rada r{1, pocet, {{kde, dira}}};
                // The allowed gap is 3. Holes of 1 and 3 must be crossed and the true end found; a
                // hole of 4 may be taken for the end, so that row demands no exact number.
                QTest::addRow("%lld images, %lld missing at %lld", pocet, dira, kde)
                    << r << 3 << (dira <= 3 ? r.posledni() : qint64(-1));
            }
        }
    }
    QTest::newRow("two holes of 3") << Rada{1, 1000, {{300, 3}, {700, 3}}} << 3 << qint64(1000);
    // The end is 37 + 5000 - 1 = 5036; the three holes do not shorten the range.
    QTest::newRow("three holes of 2") << Rada{37, 5000, {{100, 2}, {1000, 2}, {4000, 2}}} << 3 << qint64(5036);
    // With a gap of 0 a single missing number is enough to end the search, so 59 would be as good
    // an answer as 120.
    QTest::newRow("hole of 1, no gap allowed") << Rada{1, 120, {{60, 1}}} << 0 << qint64(-1);
    QTest::newRow("no gap allowed") << Rada{1, 120, {}} << 0 << qint64(120);
    QTest::newRow("hole of 20, gap 20") << Rada{1, 1000, {{500, 20}}} << 20 << qint64(1000);
    QTest::newRow("gap 20, 100000 images") << Rada{0, 100000, {}} << 20 << qint64(99999);
    QTest::newRow("the last missing image is the end") << Rada{1, 10, {{9, 1}}} << 3 << qint64(10);
}

void TestHledaniKonce::konec()
{
    QFETCH(Rada, rada);
    QFETCH(int, mezera);
    QFETCH(qint64, konec);

    // The middle argument is the digit width used for writing numbers; 0 means no padding, and the
    // search itself is not affected by it in this test.
    HledaniKonce h(rada.od, 0, mezera);
    std::set<qint64> videno_chybet;
    int otazek = 0;
    // The protocol of the search: while hotovo() is false, take a number from dalsi() and hand the
    // answer for it to odpoved(). The counter turns a search that never finishes into a failed
    // test instead of a hang.
    while (!h.hotovo()) {
        QVERIFY2(++otazek < 10000, "the search does not end");
        const qint64 n = h.dalsi();
        if (!rada.je(n))
            videno_chybet.insert(n);
        h.odpoved(rada.je(n));
    }
    // The first number exists in all rows of konec_data, so the special outcome for a missing
    // first number must not be reported.
    QVERIFY(!h.prvni_chybi());
    const qint64 last = h.posledni();
    // Rows with -1 skip the exact comparison and rely on the checks below, which hold for whatever
    // end was found.
    if (konec >= 0)
        QCOMPARE(last, konec);
    // Whatever it found exists, and the numbers after it were asked about and missing.
    QVERIFY(rada.je(last));
    // To call `last` the end, the search must have seen one more missing number than the gap
    // allows: with a gap of 3 and an end at 120 these are 121, 122, 123 and 124.
    for (qint64 n = last + 1; n <= last + mezera + 1; ++n)
        QVERIFY2(videno_chybet.count(n), qPrintable(QString::number(n)));
    QCOMPARE(h.dotazu(), otazek);
    // The cost may grow with the logarithm of the series, plus a share for the gap. For 120 images
    // and a gap of 3 the limit is 3 * 6.9 + 16 + 4, about 40 questions; a linear walk through the
    // series would break it.
    const double mez = 3 * std::log2(double(rada.obrazku())) + 4 * (mezera + 1) + 4;
    QVERIFY2(h.dotazu() <= mez, qPrintable(QStringLiteral("%1 questions, at most %2").arg(h.dotazu()).arg(mez)));
}

void TestHledaniKonce::prvniChybi()
{
    // A missing first number ends the search after one question. No gap is probed behind it,
    // although a gap of 3 is allowed, and prvni_chybi() tells this outcome from a found end.
    HledaniKonce h(5, 3, 3);
    QCOMPARE(h.dalsi(), qint64(5));
    h.odpoved(false);
    QVERIFY(h.hotovo());
    QVERIFY(h.prvni_chybi());
    QCOMPARE(h.dotazu(), 1);
}

void TestHledaniKonce::nejvyssiCislo()
{
    // A series up to the largest 32-bit number ends there without asking past it.
    const qint64 od = HledaniKonce::kNejvyssi - 50;
    // Starting 50 below the ceiling makes growing steps run into it quickly. As the answers below
    // are all yes, the ceiling is what has to stop the search.
    HledaniKonce h(od, 0, 3);
    while (!h.hotovo()) {
        // Checked before the answer is given: even a single question above the ceiling is a
        // failure, not just a wrong result.
        QVERIFY(h.dalsi() <= HledaniKonce::kNejvyssi);
        h.odpoved(true);
    }
    QCOMPARE(h.posledni(), HledaniKonce::kNejvyssi);
}

void TestHledaniKonce::text_data()
{
    QTest::addColumn<int>("sirka");
    QTest::addColumn<qint64>("cislo");
    QTest::addColumn<QString>("text");
    // The width is a minimum, not a limit: at width 3 the number 7 becomes 007, while 1000 keeps
    // its four digits and is not cut.
    QTest::newRow("padded") << 3 << qint64(7) << "007";
    QTest::newRow("padded, past its width") << 3 << qint64(1000) << "1000";
    QTest::newRow("free") << 0 << qint64(7) << "7";
    QTest::newRow("free, long") << 0 << qint64(120) << "120";
}

void TestHledaniKonce::text()
{
    QFETCH(int, sirka);
    QFETCH(qint64, cislo);
    QTEST(HledaniKonce(1, sirka, 3).text(cislo), "text");
}

void TestHledaniKonce::odpoved_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("typ");
    QTest::addColumn<int>("odpoved");
    // The enum values are stored as int, so the column needs no metatype of its own and a failed
    // comparison prints numbers.
    const int je = int(Odpoved::Je), chybi = int(Odpoved::Chybi), chyba = int(Odpoved::Chyba);
    QTest::newRow("jpeg") << 200 << "image/jpeg" << je;
    QTest::newRow("a range of it") << 206 << "image/png" << je;
    QTest::newRow("octet-stream") << 200 << "application/octet-stream" << je;
    QTest::newRow("no type") << 200 << "" << je;
    // A web page sent with status 200 counts as a missing image, because a server may answer that
    // way for numbers it does not have. The next row shows that neither letter case nor parameters
    // of the type hide it.
    QTest::newRow("a web page") << 200 << "text/html" << chybi;
    QTest::newRow("a web page, parameters, upper case") << 200 << "Text/HTML; charset=utf-8" << chybi;
    QTest::newRow("404") << 404 << "text/html" << chybi;
    QTest::newRow("410") << 410 << "" << chybi;
    // From here on the answer says nothing about whether the number exists: refused access or a
    // server in trouble must not be mistaken for the end of the series.
    QTest::newRow("403") << 403 << "text/html" << chyba;
    QTest::newRow("401") << 401 << "" << chyba;
    QTest::newRow("500") << 500 << "" << chyba;
    QTest::newRow("503") << 503 << "" << chyba;
    QTest::newRow("400") << 400 << "" << chyba;
}

void TestHledaniKonce::odpoved()
{
    QFETCH(int, status);
    QFETCH(QString, typ);
    QTEST(int(odpoved_sondy(status, typ)), "odpoved");
}

void TestHledaniKonce::zadani_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    // The addresses of the first number, of 12 and of 1000, or the error.
    QTest::addColumn<QStringList>("adresy");
    // The fixed width expected from pevna_sirka(): 0 when numbers grow freely, otherwise the digit
    // count of the first address's number.
    QTest::addColumn<int>("sirka");

    QTest::newRow("padded, no last address") << "http://x.cz/a/img001.jpg" << ""
        << QStringList{"http://x.cz/a/img001.jpg", "http://x.cz/a/img012.jpg", "http://x.cz/a/img1000.jpg"} << 3;
    QTest::newRow("free") << " http://x.cz/a/img1.jpg\n" << ""
        << QStringList{"http://x.cz/a/img1.jpg", "http://x.cz/a/img12.jpg", "http://x.cz/a/img1000.jpg"} << 0;
    // Zero as a single digit has no leading zero to keep, so the width is 0 and 12 is written
    // plainly.
    QTest::newRow("a lone zero grows freely") << "http://x.cz/a/img0.jpg" << ""
        << QStringList{"http://x.cz/a/img0.jpg", "http://x.cz/a/img12.jpg", "http://x.cz/a/img1000.jpg"} << 0;
    // Three numbers compete here: 2024 in the folder, 05 in the name and 800 in the query. The one
    // in the name wins, and its width of 2 gives 12 and then 1000.
    QTest::newRow("the number before the extension, not the folder's") << "http://x.cz/2024/img05.jpg?w=800" << ""
        << QStringList{"http://x.cz/2024/img05.jpg?w=800", "http://x.cz/2024/img12.jpg?w=800",
                       "http://x.cz/2024/img1000.jpg?w=800"} << 2;
    QTest::newRow("a folder per image") << "http://x.cz/g/01/full.jpg" << ""
        << QStringList{"http://x.cz/g/01/full.jpg", "http://x.cz/g/12/full.jpg", "http://x.cz/g/1000/full.jpg"} << 2;
    // With no number in the path, the one in the query is counted.
    QTest::newRow("a query") << "http://x.cz/photo.jpg?page=7" << ""
        << QStringList{"http://x.cz/photo.jpg?page=7", "http://x.cz/photo.jpg?page=12",
                       "http://x.cz/photo.jpg?page=1000"} << 0;
    // A last address names the place; its width does not count.
    QTest::newRow("the place the two differ in") << "http://x.cz/5/a01.jpg" << "http://x.cz/9/a01.jpg"
        << QStringList{"http://x.cz/5/a01.jpg", "http://x.cz/12/a01.jpg", "http://x.cz/1000/a01.jpg"} << 0;
    // The width of 2 comes from 01 in the first address; the three digits of 120 in the second do
    // not widen it, so 12 stays 12.
    QTest::newRow("last address wider") << "http://x.cz/a/img01.jpg" << "http://x.cz/a/img120.jpg"
        << QStringList{"http://x.cz/a/img01.jpg", "http://x.cz/a/img12.jpg", "http://x.cz/a/img1000.jpg"} << 2;
    // Both places go from 1 to 3 together, which is why they can be changed as one number.
    QTest::newRow("two places") << "http://x.cz/001/img001.jpg" << "http://x.cz/003/img003.jpg"
        << QStringList{"http://x.cz/001/img001.jpg", "http://x.cz/012/img012.jpg", "http://x.cz/1000/img1000.jpg"}
        << 3;
    QTest::newRow("the same address") << "http://x.cz/a/img3.jpg" << "http://x.cz/a/img3.jpg"
        << QStringList{"http://x.cz/a/img3.jpg", "http://x.cz/a/img12.jpg", "http://x.cz/a/img1000.jpg"} << 0;
    // Here the folder goes from 1 to 3 but the name from 5 to 9, so no single number fits both. A
    // list with one text stands for the expected error, and the width in such a row is not looked
    // at.
    QTest::newRow("two places, different numbers") << "http://x.cz/001/img005.jpg" << "http://x.cz/003/img009.jpg"
        << QStringList{"Adresy se liší na více místech; není jasné, které číslo se má měnit."} << 0;
    QTest::newRow("the last address of another series") << "http://x.cz/gallery/img001.jpg"
        << "http://x.cz/comic/p25.jpg"
        << QStringList{"Adresy se liší na více místech; není jasné, které číslo se má měnit."} << 0;
    QTest::newRow("no number") << "http://x.cz/a/img.jpg" << ""
        << QStringList{"Nebylo nalezeno pořadové číslo u obrázků."} << 0;
    // Digits in the host name are not a number of the series.
    QTest::newRow("a number in the host only") << "http://img1.x.cz/a.jpg" << ""
        << QStringList{"Nebylo nalezeno pořadové číslo u obrázků."} << 0;
    QTest::newRow("empty") << "" << "" << QStringList{"Nebylo nalezeno pořadové číslo u obrázků."} << 0;
}

namespace {

// The search's input against the addresses of the first number, of 12 and of
// 1000 and the fixed width, or against the one text of its input error.
void compareInput(const std::variant<SerieKdekoli, QString>& z, const QStringList& adresy, int sirka)
{
    if (adresy.size() == 1) {
        QVERIFY(std::holds_alternative<QString>(z));
        QCOMPARE(std::get<QString>(z), adresy[0]);
        return;
    }
    QVERIFY(std::holds_alternative<SerieKdekoli>(z));
    const SerieKdekoli& s = std::get<SerieKdekoli>(z);
    // The extra parentheses keep the commas of the braced list from being read as separators of
    // macro arguments.
    QCOMPARE((QStringList{adresa_kdekoli(s, s.prvni), adresa_kdekoli(s, 12), adresa_kdekoli(s, 1000)}), adresy);
    QCOMPARE(pevna_sirka(s), sirka);
}

} // namespace

void TestHledaniKonce::zadani()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(QStringList, adresy);
    QFETCH(int, sirka);
    compareInput(zadani_hledani(a1, a2), adresy, sirka);
}

// Unlike zadani_data(), a second address that does not fit is no error here: it is dropped and the
// first one decides alone.
void TestHledaniKonce::searchInput_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    // The addresses of the first number, of 12 and of 1000, or the error.
    QTest::addColumn<QStringList>("adresy");
    QTest::addColumn<int>("sirka");

    const QStringList img001{"http://x.cz/a/img001.jpg", "http://x.cz/a/img012.jpg", "http://x.cz/a/img1000.jpg"};
    QTest::newRow("an empty second field") << "http://x.cz/a/img001.jpg" << "" << img001 << 3;
    QTest::newRow("a second field of whitespace") << "http://x.cz/a/img001.jpg" << " \t\n" << img001 << 3;

    // The same series: the second address names the places of the number.
    QTest::newRow("same series, several places") << "http://x.cz/001/img001.jpg" << "http://x.cz/003/img003.jpg"
        << QStringList{"http://x.cz/001/img001.jpg", "http://x.cz/012/img012.jpg", "http://x.cz/1000/img1000.jpg"}
        << 3;
    QTest::newRow("same series, a place not the first's own") << "http://x.cz/5/a01.jpg" << "http://x.cz/9/a01.jpg"
        << QStringList{"http://x.cz/5/a01.jpg", "http://x.cz/12/a01.jpg", "http://x.cz/1000/a01.jpg"} << 0;
    QTest::newRow("same series, a guess below the first") << "http://x.cz/a/img001.jpg" << "http://x.cz/a/img1.jpg"
        << img001 << 3;

    // Anything else is set aside: the first address's own number is searched.
    QTest::newRow("another series") << "http://x.cz/a/img001.jpg" << "http://x.cz/comic/p25.jpg" << img001 << 3;
    // The name differs only in its number, but the folder differs too, without a number in it, so
    // this is not the same series.
    QTest::newRow("another series' last image, same name") << "http://x.cz/a/img001.jpg"
        << "http://x.cz/b/img120.jpg" << img001 << 3;
    QTest::newRow("another host") << "http://x.cz/a/img001.jpg" << "http://y.cz/a/img120.jpg" << img001 << 3;
    QTest::newRow("another extension") << "http://x.cz/a/img001.jpg" << "http://x.cz/a/img120.png" << img001 << 3;
    // The same pair is an error in zadani_data(). Here the search falls back to the first
    // address's own number: the name counts on while the folder stays 001.
    QTest::newRow("several places, different numbers") << "http://x.cz/001/img005.jpg"
        << "http://x.cz/003/img009.jpg"
        << QStringList{"http://x.cz/001/img005.jpg", "http://x.cz/001/img012.jpg", "http://x.cz/001/img1000.jpg"}
        << 3;
    QTest::newRow("another series, its folder and name") << "http://x.cz/2024/img05.jpg?w=800"
        << "http://x.cz/2023/img40.jpg?w=640"
        << QStringList{"http://x.cz/2024/img05.jpg?w=800", "http://x.cz/2024/img12.jpg?w=800",
                       "http://x.cz/2024/img1000.jpg?w=800"} << 2;
    QTest::newRow("text that is no address") << "http://x.cz/a/img001.jpg" << "obrázek 25" << img001 << 3;
    QTest::newRow("pasted text of several lines") << "http://x.cz/a/img001.jpg"
        << "Galerie:\nhttp://x.cz/a/img120.jpg\nkonec" << img001 << 3;

    // A first address without a number: its own error, whatever the second holds.
    const QStringList noNumber{"Nebylo nalezeno pořadové číslo u obrázků."};
    const QString bare = "http://x.cz/a/img.jpg";
    QTest::newRow("no number, an empty second field") << bare << "" << noNumber << 0;
    QTest::newRow("no number, a second with one") << bare << "http://x.cz/a/img5.jpg" << noNumber << 0;
    QTest::newRow("no number, another series") << bare << "http://x.cz/comic/p25.jpg" << noNumber << 0;
    QTest::newRow("no number, several places") << bare << "http://x.cz/003/img009.jpg" << noNumber << 0;
    QTest::newRow("no number, text that is no address") << bare << "obrázek 25" << noNumber << 0;
    QTest::newRow("no number, the same address") << bare << bare << noNumber << 0;
    QTest::newRow("a number in the host only, another host") << "http://img1.x.cz/a.jpg" << "http://img2.x.cz/a.jpg"
        << noNumber << 0;
    // The second address does not step in for an empty first one.
    QTest::newRow("no first address, a second one") << "" << "http://x.cz/a/img120.jpg" << noNumber << 0;
}

void TestHledaniKonce::searchInput()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(QStringList, adresy);
    QFETCH(int, sirka);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class.
    compareInput(::searchInput(a1, a2), adresy, sirka);
}

// No application object is created: the tests are plain computation and need neither a window nor
// an event loop.
QTEST_APPLESS_MAIN(TestHledaniKonce)
#include "tst_hledani_konce.moc"
