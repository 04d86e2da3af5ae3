// The text rules of a numbered series, one table per rule.

#include "job/serie.h"

#include <QtTest>

// Runs the text functions of a numbered series over tables of addresses, numbers and names, and
// compares the results. The tables go from the pieces of one address (number, extension, padding)
// to addresses put together from those pieces, and then to finding the changing number by
// comparing the first address with the last. Each test slot reads its rows from the _data slot of
// the same name, and the slots keep no state between them, so rows can be added or reordered
// freely.
class TestSerie : public QObject {
    Q_OBJECT
private slots:
    void cislo_pred_priponou_data();
    void cislo_pred_priponou();
    void ma_priponu_a_neni_htm_data();
    void ma_priponu_a_neni_htm();
    void pripona_data();
    void pripona();
    void nuly_pred_cislem_data();
    void nuly_pred_cislem();
    void adresy_serie_data();
    void adresy_serie();
    void nazev_obrazku_data();
    void nazev_obrazku();
    void cislo_z_textu_data();
    void cislo_z_textu();
    void cislo_s_mezerami_data();
    void cislo_s_mezerami();
    void procenta_data();
    void procenta();
    void serie_kdekoli_data();
    void serie_kdekoli();
    void lisi_se_na_vice_mistech_data();
    void lisi_se_na_vice_mistech();
    void addressesDifferOutsideNumbers_data();
    void addressesDifferOutsideNumbers();
    void ocistena_adresa_data();
    void ocistena_adresa();
};

// The result is text, so leading zeros survive: their count later gives the width of the number.
// An empty result means that something other than a digit stands before the last dot. "0" is
// returned when there is no dot, or when nothing but digits, or nothing at all, precedes it.
void TestSerie::cislo_pred_priponou_data()
{
    QTest::addColumn<QString>("adresa");
    QTest::addColumn<QString>("cislo");
    QTest::newRow("padded") << "http://a/b/obr012.jpg" << "012";
    QTest::newRow("no number") << "http://a/b/obr.jpg" << "";
    QTest::newRow("only digits before dot") << "123.jpg" << "0";
    QTest::newRow("no dot") << "http://a/b/obr012" << "0";
    QTest::newRow("dot first") << ".jpg" << "0";
    // The last dot is the one before "gz", and the character ahead of it is "r", so neither the 7
    // nor the 5 is found.
    QTest::newRow("last dot decides") << "http://a/b.5/x7.tar.gz" << "";
    QTest::newRow("four-letter extension") << "http://x/a/pic007.jpeg" << "007";
    // Too large for a 32-bit number, yet returned whole, since nothing is converted at this step.
    QTest::newRow("past 32 bits") << "http://x/a99999999999.jpg" << "99999999999";
}

void TestSerie::cislo_pred_priponou()
{
    QFETCH(QString, adresa);
    // The slots are named after the functions they test, so without the leading :: the call would
    // find the slot itself.
    QTEST(::cislo_pred_priponou(adresa), "cislo");
}

// Two separate questions about one address. An extension here is a dot followed by three or four
// characters, with something before the dot.
void TestSerie::ma_priponu_a_neni_htm_data()
{
    QTest::addColumn<QString>("adresa");
    QTest::addColumn<bool>("ma");
    QTest::addColumn<bool>("neniHtm");
    QTest::newRow("jpg") << "http://x/a/pic07.jpg" << true << true;
    QTest::newRow("jpeg") << "http://x/a/pic007.jpeg" << true << true;
    QTest::newRow("htm") << "http://x/a/page05.htm" << true << false;
    // Only a lower-case ".htm" at the end counts as htm: "html" and "HTM" both pass as not being
    // it.
    QTest::newRow("html") << "http://x/a/page05.html" << true << true;
    QTest::newRow("HTM") << "http://x/a/page05.HTM" << true << true;
    QTest::newRow("query") << "http://x/get?id=5" << false << true;
    // Four characters are all extension and no name, so the answer is no. One more character in
    // front, as in the next row, turns it into yes.
    QTest::newRow("four chars") << ".jpg" << false << true;
    QTest::newRow("five chars") << "1.jpg" << true << true;
    QTest::newRow("long extension") << "http://x/a1.webpx" << false << true;
}

void TestSerie::ma_priponu_a_neni_htm()
{
    QFETCH(QString, adresa);
    QTEST(::ma_priponu(adresa), "ma");
    QTEST(::neni_htm(adresa), "neniHtm");
}

// The extension runs from the last dot to the end and includes the dot. A slash, backslash or
// colon after that dot means that it belongs to a host or a folder, and the result is empty.
void TestSerie::pripona_data()
{
    QTest::addColumn<QString>("adresa");
    QTest::addColumn<QString>("pripona");
    QTest::newRow("jpg") << "http://x/a01.jpg" << ".jpg";
    QTest::newRow("slash after dot") << "http://x.cz/a01" << "";
    QTest::newRow("backslash after dot") << "c:\\x.y\\a01" << "";
    QTest::newRow("colon after dot") << "http://x.cz:80" << "";
    QTest::newRow("none") << "abc" << "";
}

void TestSerie::pripona()
{
    QFETCH(QString, adresa);
    QTEST(pripona_adresy(adresa), "pripona");
}

// The zeros are the width less the number of digits: 5 at width 3 gets two. A number already as
// wide or wider gets none, and 0 counts as one digit, so at width 2 it gets one zero.
void TestSerie::nuly_pred_cislem_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("nuly");
    QTest::newRow("5 to 3") << qint64(5) << 3 << "00";
    QTest::newRow("1234 to 3") << qint64(1234) << 3 << "";
    QTest::newRow("5 to 0") << qint64(5) << 0 << "";
    QTest::newRow("0 to 2") << qint64(0) << 2 << "0";
}

void TestSerie::nuly_pred_cislem()
{
    QFETCH(qint64, value);
    QFETCH(int, width);
    QTEST(::nuly_pred_cislem(value, width), "nuly");
}

// Padding depends on the widths of the first and the last number. When they are equal, shorter
// numbers are filled with zeros; when they differ, the numbers are written plainly.
void TestSerie::adresy_serie_data()
{
    QTest::addColumn<QString>("prvni");
    QTest::addColumn<int>("delkaPosledniho");
    QTest::addColumn<qint64>("k");
    QTest::addColumn<QString>("zaklad");
    QTest::addColumn<QString>("adresa");
    QTest::newRow("same widths") << "http://x/a/pic07.jpg" << 2 << qint64(8) << "http://x/a/pic" << "http://x/a/pic08.jpg";
    QTest::newRow("widths differ") << "http://x/a/pic7.jpg" << 2 << qint64(10) << "http://x/a/pic" << "http://x/a/pic10.jpg";
    // Widths 2 and 3 differ, so the second address is "obr2", not "obr02", even though the first
    // number was typed with a zero.
    QTest::newRow("01 to 120") << "http://x/a/obr01.jpg" << 3 << qint64(2) << "http://x/a/obr" << "http://x/a/obr2.jpg";
    QTest::newRow("jpeg") << "http://x/a/pic007.jpeg" << 3 << qint64(8) << "http://x/a/pic" << "http://x/a/pic008.jpeg";
    // The width is a minimum: 1000 at width 3 is written in full, never cut.
    QTest::newRow("past the width") << "http://x/o001.jpg" << 3 << qint64(1000) << "http://x/o" << "http://x/o1000.jpg";
}

void TestSerie::adresy_serie()
{
    QFETCH(QString, prvni);
    QFETCH(int, delkaPosledniho);
    QFETCH(qint64, k);
    QTEST(zaklad_adresy(prvni), "zaklad");
    // Built by hand from the same pieces the other tests check. The length of the last number
    // comes from the table, so no last address is needed.
    SerieAdres s;
    s.zaklad_adresy = zaklad_adresy(prvni);
    s.pripona = pripona_adresy(prvni);
    // The length of the text, not of the value: "01" gives 2, which is what makes the zeros come
    // back.
    s.delka_prvniho = int(::cislo_pred_priponou(prvni).size());
    s.sirka_cisla = s.delka_prvniho;
    s.delka_posledniho = delkaPosledniho;
    QTEST(adresa_obrazku(s, k), "adresa");
}

// The counter is padded to the given width and grows past it when it has to: 999 fills three
// places, 1000 takes four. An empty base leaves just the number and the extension.
void TestSerie::nazev_obrazku_data()
{
    QTest::addColumn<QString>("zaklad");
    QTest::addColumn<qint64>("citac");
    QTest::addColumn<int>("sirka");
    QTest::addColumn<QString>("nazev");
    QTest::newRow("1") << "obrazek" << qint64(1) << 3 << "obrazek001.jpg";
    QTest::newRow("999") << "obrazek" << qint64(999) << 3 << "obrazek999.jpg";
    QTest::newRow("1000") << "obrazek" << qint64(1000) << 3 << "obrazek1000.jpg";
    QTest::newRow("empty base") << "" << qint64(1) << 3 << "001.jpg";
    QTest::newRow("counter from 0") << "x" << qint64(0) << 1 << "x0.jpg";
}

void TestSerie::nazev_obrazku()
{
    QFETCH(QString, zaklad);
    QFETCH(qint64, citac);
    QFETCH(int, sirka);
    QTEST(::nazev_obrazku(zaklad, citac, sirka, ".jpg"), "nazev");
}

// Accepts what fits a signed 32-bit integer. The rows sit on both sides of the limit: 2147483647
// is the last value taken, and one more is refused rather than wrapped round.
void TestSerie::cislo_z_textu_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("007") << "007" << true << 7;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    QTest::newRow("past max") << "2147483648" << false << 0;
    QTest::newRow("11 digits") << "99999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestSerie::cislo_z_textu()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const auto v = ::cislo_z_textu(text);
    QCOMPARE(v.has_value(), ok);
    // A refused text has no value to read, so the value column is compared only for accepted ones.
    if (ok)
        QTEST(*v, "value");
    // Does not depend on the row. It fixes the exact wording of the message, with the refused text
    // in quotes.
    QCOMPARE(chyba_prevodu("99999999999"), QString("'99999999999' is not a valid integer value"));
}

// Digits are grouped in threes from the right, with no space in front when the first group is full
// or short.
void TestSerie::cislo_s_mezerami_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1 000";
    QTest::newRow("12345") << qint64(12345) << "12 345";
    QTest::newRow("1234567") << qint64(1234567) << "1 234 567";
    // Needs more than 32 bits, as the size of a large download may.
    QTest::newRow("past 2 GiB") << qint64(3221225472) << "3 221 225 472";
    QTest::newRow("0") << qint64(0) << "0";
}

void TestSerie::cislo_s_mezerami()
{
    QFETCH(qint64, n);
    QTEST(::cislo_s_mezerami(n), "text");
}

// The same share as a whole percentage in two ways: cut off, and rounded with halves going to the
// even neighbour. 125 of 1000 is 12.5 and gives 12 both ways; 135 of 1000 is 13.5 and gives 13
// cut, 14 rounded.
void TestSerie::procenta_data()
{
    QTest::addColumn<qint64>("readed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("orezana");
    QTest::addColumn<qint64>("zaokrouhlena");
    QTest::newRow("512 of 1000") << qint64(512) << qint64(1000) << qint64(51) << qint64(51);
    QTest::newRow("125 of 1000: half to even") << qint64(125) << qint64(1000) << qint64(12) << qint64(12);
    QTest::newRow("135 of 1000: half to even") << qint64(135) << qint64(1000) << qint64(13) << qint64(14);
    QTest::newRow("whole") << qint64(30000000) << qint64(30000000) << qint64(100) << qint64(100);
    // Just under the whole: cut off it must stay 99, while rounding gives 100. Multiplying the
    // size by 100 passes 32 bits by far.
    QTest::newRow("3 GB, no overflow") << qint64(3000000000) << qint64(3000000001) << qint64(99) << qint64(100);
}

void TestSerie::procenta()
{
    QFETCH(qint64, readed);
    QFETCH(qint64, total);
    QTEST(procenta_orezana(readed, total), "orezana");
    QTEST(procenta_zaokrouhlena(readed, total), "zaokrouhlena");
}

void TestSerie::serie_kdekoli_data()
{
    QTest::addColumn<QString>("prvni");
    QTest::addColumn<QString>("posledni");
    // The addresses of the first, the second and the last serial number; empty when no series.
    QTest::addColumn<QStringList>("adresy");
    QTest::addColumn<QString>("pripona");

    // The number is a folder and the file name stays the same, so looking just before the
    // extension would not find it.
    QTest::newRow("folder per image") << "http://x.cz/g/001/full.jpg" << "http://x.cz/g/120/full.jpg"
        << QStringList{"http://x.cz/g/001/full.jpg", "http://x.cz/g/002/full.jpg", "http://x.cz/g/120/full.jpg"}
        << ".jpg";
    // The extension comes from the path, although the number and the end of the address are in the
    // query.
    QTest::newRow("query parameter") << "http://x.cz/photo.jpg?page=001" << "http://x.cz/photo.jpg?page=120"
        << QStringList{"http://x.cz/photo.jpg?page=001", "http://x.cz/photo.jpg?page=002",
                       "http://x.cz/photo.jpg?page=120"}
        << ".jpg";
    QTest::newRow("number followed by text, widths differ")
        << "http://x.cz/a/img7-large.jpg" << "http://x.cz/a/img12-large.jpg"
        << QStringList{"http://x.cz/a/img7-large.jpg", "http://x.cz/a/img8-large.jpg", "http://x.cz/a/img12-large.jpg"}
        << ".jpg";
    // The last dot belongs to the host, so the extension must be empty and not ".cz/image/5".
    QTest::newRow("no extension") << "http://x.cz/image/5" << "http://x.cz/image/9"
        << QStringList{"http://x.cz/image/5", "http://x.cz/image/6", "http://x.cz/image/9"} << "";
    // Only the middle digit differs between 120 and 130, but the whole number has to count: the
    // second address is 121.
    QTest::newRow("only inner digits differ") << "http://x.cz/p/120/a.png" << "http://x.cz/p/130/a.png"
        << QStringList{"http://x.cz/p/120/a.png", "http://x.cz/p/121/a.png", "http://x.cz/p/130/a.png"} << ".png";
    // The addresses agree up to "a10", which is already the whole first number. It must still be
    // read as 10 to 100, not as nothing to 0.
    QTest::newRow("longer number shares its digits") << "http://x.cz/a10b.gif" << "http://x.cz/a100b.gif"
        << QStringList{"http://x.cz/a10b.gif", "http://x.cz/a11b.gif", "http://x.cz/a100b.gif"} << ".gif";
    // The dot in the fragment is the last one in the address, but the extension is still taken
    // from the path.
    QTest::newRow("fragment is no extension") << "http://x.cz/v/3.webp#a.b" << "http://x.cz/v/7.webp#a.b"
        << QStringList{"http://x.cz/v/3.webp#a.b", "http://x.cz/v/4.webp#a.b", "http://x.cz/v/7.webp#a.b"} << ".webp";
    QTest::newRow("no scheme") << "x.cz/a/5" << "x.cz/a/9"
        << QStringList{"x.cz/a/5", "x.cz/a/6", "x.cz/a/9"} << "";
    QTest::newRow("largest 32-bit number") << "http://x.cz/1/a.jpg" << "http://x.cz/2147483647/a.jpg"
        << QStringList{"http://x.cz/1/a.jpg", "http://x.cz/2/a.jpg", "http://x.cz/2147483647/a.jpg"} << ".jpg";

    // Digits in the host name lead to another server, so they are not a series. The same holds
    // without a scheme, and for a port.
    QTest::newRow("host only") << "http://img1.x.cz/a.jpg" << "http://img2.x.cz/a.jpg" << QStringList{} << "";
    QTest::newRow("host only, no scheme") << "img1.x.cz/a.jpg" << "img2.x.cz/a.jpg" << QStringList{} << "";
    QTest::newRow("port") << "http://x.cz:8081/a.jpg" << "http://x.cz:8089/a.jpg" << QStringList{} << "";
    // Several places that carry the same numbers all change, each with its own padding.
    QTest::newRow("folder and name") << "http://x.cz/001/img001.jpg" << "http://x.cz/003/img003.jpg"
        << QStringList{"http://x.cz/001/img001.jpg", "http://x.cz/002/img002.jpg", "http://x.cz/003/img003.jpg"}
        << ".jpg";
    // The folder goes from 1 to 12 and stays unpadded, while the name goes from 01 to 12 and keeps
    // two places, so number 2 gives "2/a02".
    QTest::newRow("folder and name, own padding") << "http://x.cz/1/a01.jpg" << "http://x.cz/12/a12.jpg"
        << QStringList{"http://x.cz/1/a01.jpg", "http://x.cz/2/a02.jpg", "http://x.cz/12/a12.jpg"} << ".jpg";
    QTest::newRow("query and name") << "http://x.cz/img7.jpg?n=7" << "http://x.cz/img10.jpg?n=10"
        << QStringList{"http://x.cz/img7.jpg?n=7", "http://x.cz/img8.jpg?n=8", "http://x.cz/img10.jpg?n=10"} << ".jpg";
    QTest::newRow("three places") << "http://x.cz/5/5/p5.png" << "http://x.cz/9/9/p9.png"
        << QStringList{"http://x.cz/5/5/p5.png", "http://x.cz/6/6/p6.png", "http://x.cz/9/9/p9.png"} << ".png";

    // The folder goes from 1 to 2 and the name from 1 to 3: no single number can drive both, so
    // there is no series.
    QTest::newRow("two runs, different numbers") << "http://x.cz/1/a1.jpg" << "http://x.cz/2/a3.jpg"
        << QStringList{} << "";
    // Both places end at 3 but start at 1 and 2, so agreement at one end is not enough.
    QTest::newRow("two runs, same last number only") << "http://x.cz/1/a2.jpg" << "http://x.cz/3/a3.jpg"
        << QStringList{} << "";
    QTest::newRow("host and name") << "http://img1.x.cz/a1.jpg" << "http://img2.x.cz/a2.jpg" << QStringList{} << "";
    QTest::newRow("letters differ") << "http://x.cz/a1.jpg" << "http://x.cz/b1.jpg" << QStringList{} << "";
    QTest::newRow("digits and text differ") << "http://x.cz/img7-large.jpg" << "http://x.cz/img8-small.jpg"
        << QStringList{} << "";
    QTest::newRow("number on one side only") << "http://x.cz/a.jpg" << "http://x.cz/a5.jpg" << QStringList{} << "";
    // One past the largest value accepted above, so the pair is refused as a whole.
    QTest::newRow("past 32 bits") << "http://x.cz/1/a.jpg" << "http://x.cz/2147483648/a.jpg" << QStringList{} << "";
    // Nothing differs, so nothing shows which number should change.
    QTest::newRow("same address") << "http://x.cz/5/a.jpg" << "http://x.cz/5/a.jpg" << QStringList{} << "";
}

void TestSerie::serie_kdekoli()
{
    QFETCH(QString, prvni);
    QFETCH(QString, posledni);
    QFETCH(QStringList, adresy);
    const auto s = ::serie_kdekoli(prvni, posledni);
    // An empty list in the table stands for no series, so the two must agree before any address is
    // built.
    QCOMPARE(s.has_value(), !adresy.isEmpty());
    if (!s)
        return;
    // The inner parentheses are needed: the preprocessor does not group by braces, and the commas
    // of the list would otherwise split the macro's arguments.
    QCOMPARE((QStringList{adresa_kdekoli(*s, s->prvni), adresa_kdekoli(*s, s->prvni + 1), adresa_kdekoli(*s, s->posledni)}),
             adresy);
    QTEST(s->pripona, "pripona");
}

// True when the addresses differ in the digits of several places but no single number explains
// them. With the same numbers in each place the series is clear, so the answer is false.
void TestSerie::lisi_se_na_vice_mistech_data()
{
    QTest::addColumn<QString>("prvni");
    QTest::addColumn<QString>("posledni");
    QTest::addColumn<bool>("nejasne");
    QTest::newRow("folder and name, different numbers") << "http://x.cz/001/img005.jpg" << "http://x.cz/003/img009.jpg"
                                                        << true;
    QTest::newRow("query and name, different numbers") << "http://x.cz/img7.jpg?n=1" << "http://x.cz/img9.jpg?n=3"
                                                       << true;
    // Digits in the host count as a place here, although they can never carry a series.
    QTest::newRow("host and name") << "http://img1.x.cz/a1.jpg" << "http://img2.x.cz/a2.jpg" << true;
    QTest::newRow("folder and name, the same numbers") << "http://x.cz/001/img001.jpg" << "http://x.cz/003/img003.jpg"
                                                       << false;
    QTest::newRow("one place") << "http://x.cz/a/img001.jpg" << "http://x.cz/a/img120.jpg" << false;
    // The numbers disagree, but so do the letters "s" and "l", and a difference in the text rules
    // this answer out.
    QTest::newRow("text differs too") << "http://x.cz/1/img1-s.jpg" << "http://x.cz/2/img3-l.jpg" << false;
    QTest::newRow("the same address") << "http://x.cz/1/a1.jpg" << "http://x.cz/1/a1.jpg" << false;
}

void TestSerie::lisi_se_na_vice_mistech()
{
    QFETCH(QString, prvni);
    QFETCH(QString, posledni);
    QTEST(::lisi_se_na_vice_mistech(prvni, posledni), "nejasne");
}

// True when something besides the counted number differs: a folder, a name, the host, the port or
// the query.
void TestSerie::addressesDifferOutsideNumbers_data()
{
    QTest::addColumn<QString>("prvni");
    QTest::addColumn<QString>("posledni");
    QTest::addColumn<bool>("lisi");
    QTest::newRow("different folder") << "http://x.cz/gallery/img001.jpg" << "http://x.cz/comic/img025.jpg" << true;
    QTest::newRow("different name stem") << "http://x.cz/a/img001.jpg" << "http://x.cz/a/p25.jpg" << true;
    QTest::newRow("different host") << "http://x.cz/a/img1.jpg" << "http://y.cz/a/img9.jpg" << true;
    // The port is made of digits but is part of the server's address, so a change in it counts as
    // a difference.
    QTest::newRow("different port") << "http://x.cz:8080/img1.jpg" << "http://x.cz:8081/img9.jpg" << true;
    // Only the host's last number changes, and it must not be taken for the number of the series.
    QTest::newRow("the same number, another numbered host") << "http://10.0.0.1/img1.jpg" << "http://10.0.0.2/img1.jpg"
                                                            << true;
    QTest::newRow("different query") << "http://x.cz/img1.jpg?size=s" << "http://x.cz/img9.jpg?size=l" << true;
    QTest::newRow("query against none") << "http://x.cz/img1.jpg?v=2" << "http://x.cz/img9.jpg" << true;
    QTest::newRow("gallery against comic") << "http://x.cz/gallery/img001.jpg" << "http://x.cz/comic/p25.jpg" << true;
    QTest::newRow("the number alone") << "http://x.cz/a/img001.jpg" << "http://x.cz/a/img120.jpg" << false;
    // The lengths differ, 9 against 10, but the text around the number is the same, so this is no
    // difference.
    QTest::newRow("the number grows a digit") << "http://x.cz/a/img9.jpg" << "http://x.cz/a/img10.jpg" << false;
    QTest::newRow("the number in a folder and the name")
        << "http://x.cz/001/img001.jpg" << "http://x.cz/003/img003.jpg" << false;
    // Not one series, but for another reason, which has a rule of its own.
    QTest::newRow("several numbers, each its own") << "http://x.cz/001/img005.jpg" << "http://x.cz/003/img009.jpg"
                                                   << false;
    QTest::newRow("the number in the query") << "http://x.cz/show.php?id=1" << "http://x.cz/show.php?id=30" << false;
    // Scheme and host are compared without regard to case. The next row shows that the path is
    // not: "A" and "a" are two folders.
    QTest::newRow("scheme and host in capitals") << "HTTP://X.CZ/img1.jpg" << "http://x.cz/img9.jpg" << false;
    QTest::newRow("a folder in capitals") << "http://x.cz/A/img1.jpg" << "http://x.cz/a/img9.jpg" << true;
    QTest::newRow("the same address") << "http://x.cz/1/a1.jpg" << "http://x.cz/1/a1.jpg" << false;
}

void TestSerie::addressesDifferOutsideNumbers()
{
    QFETCH(QString, prvni);
    QFETCH(QString, posledni);
    QTEST(::addressesDifferOutsideNumbers(prvni, posledni), "lisi");
}

// White space goes from both ends, line breaks included, but a space inside the address stays,
// since it may be part of a folder's name.
void TestSerie::ocistena_adresa_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("adresa");
    QTest::newRow("trailing space") << "http://x.cz/a1.jpg " << "http://x.cz/a1.jpg";
    QTest::newRow("leading tab, pasted newline") << "\thttp://x.cz/a1.jpg\r\n" << "http://x.cz/a1.jpg";
    QTest::newRow("inner space kept") << " http://x.cz/my pics/a1.jpg" << "http://x.cz/my pics/a1.jpg";
}

void TestSerie::ocistena_adresa()
{
    QFETCH(QString, typed);
    QTEST(::ocistena_adresa(typed), "adresa");
}

// Creates no application object, which is enough because these tests need no event loop, files or
// windows.
QTEST_APPLESS_MAIN(TestSerie)
#include "tst_serie.moc"
