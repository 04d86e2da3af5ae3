// The command line's pure parts: its options, the batch file, the status line.

#include "cli/batch_file.h"
#include "cli/options.h"
#include "cli/status_line.h"
#include "cli/time_left.h"

#include <QtTest>

// Checks that argument lists become options, settings and job inputs, and that progress figures
// become the text and the remaining seconds a user sees. Most checks are table-driven: a data slot
// builds rows of input and expected result, and the slot it is paired with runs once for each row.
// The parser's result is a variant, either the options or an error text, so a check settles which
// one it holds before comparing. Parsed options then go on to the merge with the file's settings
// and to the job inputs, which are checked here as well. The metatype declaration lets the options
// type travel through the rows as a column.
Q_DECLARE_METATYPE(CliOptions)

class TestCliRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: it calls options_data() to fill the table, then options() once
    // per row. A slot without a _data partner, such as batchLines(), runs once. Renaming one of a
    // pair without the other breaks the link.
    void options_data();
    void options();
    void batchLines();
    void overrides();
    void inputs_data();
    void inputs();
    void statusLine_data();
    void statusLine();
    void timeLeft_data();
    void timeLeft();
};

// Each row holds the arguments, the options they must give and a piece of the error text. A row
// with an error carries an empty CliOptions only to fill its column, as options() doesn't compare
// it then. Values are copied into the row when streamed, so a variable such as update or glued can
// be altered afterwards for the next row.
void TestCliRules::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CliOptions>("expected");
    QTest::addColumn<QString>("error");   // a part of it; empty when the arguments are good

    const QString a = "http://x/a001.jpg";
    const QString b = "http://x/a009.jpg";
    CliOptions two;
    two.first = a;
    two.last = b;
    QTest::newRow("two addresses") << QStringList{a, b} << two << "";

    // The same options are expected from two spellings: separate values with short names, and
    // values after = or glued on as in -j4. The addresses stand at both ends in the first and
    // together at the end in the second, so their place among the options must not matter, only
    // their order.
    CliOptions all = two;
    all.folder = "/tmp/o";
    all.name = "x";
    all.width = 3;
    all.counter = "10";
    // Settings go through set() with a member pointer, not plain fields, so that a value that was
    // given can be told from one that wasn't. That is why --retries 0 must be recorded here and
    // not pass for "not given".
    all.settings.set(&Nastaveni::parallel, 4);
    all.settings.set(&Nastaveni::on_error, Nastaveni::PriChybe::Preskocit);
    all.settings.set(&Nastaveni::retries, 0);
    all.settings.set(&Nastaveni::referer, Nastaveni::Referer::Slozka);
    all.settings.set(&Nastaveni::skip_existing, true);
    all.quiet = true;
    QTest::newRow("every option, short and long")
        << QStringList{a, "-o", "/tmp/o", "-n", "x", "-w", "3", "-c", "10", "-j", "4", "--on-error", "skip",
                       "--retries", "0", "--referer", "folder", "--skip-existing", "-q", b}
        << all << "";
    QTest::newRow("values after =, attached to a short one")
        << QStringList{"--folder=/tmp/o", "--name=x", "--width=3", "--counter=10", "-j4", "--on-error=skip",
                       "--retries=0", "--referer=folder", "--skip-existing", "--quiet", a, b}
        << all << "";

    CliOptions find;
    find.first = a;
    find.find_last = true;
    QTest::newRow("find the end, no last address") << QStringList{"--find-last", a} << find << "";
    CliOptions print;
    print.first = a;
    print.print_last = true;
    QTest::newRow("print the end") << QStringList{a, "--print-last"} << print << "";
    CliOptions update;
    update.first = a;
    update.update = true;
    QTest::newRow("new images, no last address") << QStringList{a, "--new"} << update << "";
    update.last = b;
    update.settings.set(&Nastaveni::parallel, 2);
    QTest::newRow("new images up from the last known")
        << QStringList{"--new", a, b, "-j2"} << update << "";
    CliOptions batch;
    batch.batch = "series.txt";
    batch.settings.set(&Nastaveni::parallel, 2);
    QTest::newRow("a batch") << QStringList{"--batch", "series.txt", "-j", "2"} << batch << "";
    // With --check the addresses may be left out, as in the first row, or both be given, as in the
    // second. --refetch depends on --check; alone it is refused in a row further down.
    CliOptions checked;
    checked.check = "g";
    checked.refetch = true;
    QTest::newRow("a folder checked, from the history") << QStringList{"--refetch", "--check", "g"} << checked << "";
    checked.first = a;
    checked.last = b;
    QTest::newRow("a folder checked, of two addresses") << QStringList{"--check=g", a, b, "--refetch"} << checked
                                                        << "";
    // After -- an argument that begins with a dash is an address, so "-odd.jpg" isn't read as the
    // short option -o with the value "dd.jpg".
    CliOptions dashed;
    dashed.first = "-odd.jpg";
    QTest::newRow("an address after --") << QStringList{"--", "-odd.jpg"} << dashed << "";

    CliOptions transfers = two;
    transfers.cacert = "/etc/ca.pem";
    transfers.timeout = 15;
    transfers.verbose = true;
    // Repeated --header options add up, joined by a newline in the order given, whether the value
    // stands apart or after =.
    transfers.settings.set(&Nastaveni::headers, QString("X-A: 1\nX-B: 2"));
    transfers.settings.set(&Nastaveni::user_agent, QString("Galerie/2"));
    // One --wait value fills two settings: "0.5-2" gives a minimum of 0.5 and a maximum of 2.
    transfers.settings.set(&Nastaveni::pause_min, 0.5);
    transfers.settings.set(&Nastaveni::pause_max, 2.0);
    // The limit is kept in thousands of what --limit-rate counts in: "500k" is stored as 500.
    transfers.settings.set(&Nastaveni::max_speed, 500);
    transfers.settings.set(&Nastaveni::prefetch, false);
    transfers.settings.set(&Nastaveni::history, false);
    transfers.settings.set(&Nastaveni::placeholders, false);
    QTest::newRow("transfers and the settings' switches")
        << QStringList{a, b, "--cacert", "/etc/ca.pem", "--timeout=15", "-v", "--header", "X-A: 1", "--header=X-B: 2",
                       "--user-agent", "Galerie/2", "--wait", "0.5-2", "--limit-rate", "500k", "--no-prefetch",
                       "--no-history", "--keep-copies"}
        << transfers << "";
    // Only the exact wget spellings are turned away. "-nc2" still means the base "c2", and a base
    // that is really "c" can be given with a space, as the row after it does.
    CliOptions glued = two;
    glued.name = "c2";
    QTest::newRow("a base glued to -n that is no wget flag") << QStringList{a, b, "-nc2"} << glued << "";
    glued.name = "c";
    QTest::newRow("a base apart") << QStringList{a, b, "-n", "c"} << glued << "";

    // wget's flags would be read as a short option with a value glued on.
    QTest::newRow("wget -nc") << QStringList{a, b, "-nc"} << CliOptions{} << "„-nc“ je přepínač programu wget, ne -n c; obrázky, které už ve složce jsou, přeskočí --skip-existing";
    QTest::newRow("wget -nv") << QStringList{a, b, "-nv"} << CliOptions{} << "jen chyby vypisuje -q";
    QTest::newRow("wget -nd") << QStringList{"-nd", a, b} << CliOptions{} << "obrázky ukládá do -o SLOŽKA";
    QTest::newRow("a header without a colon") << QStringList{a, b, "--header", "X-A"} << CliOptions{}
                                              << "--header „X-A“: ";
    // A range must not go down: "3-1" is refused although 3 and 1 each lie between 0 and 600.
    QTest::newRow("a wait that goes down") << QStringList{a, b, "--wait", "3-1"} << CliOptions{}
                                           << "--wait čeká sekundy od 0 do 600, MIN nebo MIN-MAX, ne „3-1“";
    QTest::newRow("a rate in words") << QStringList{a, b, "--limit-rate", "fast"} << CliOptions{}
                                     << "--limit-rate čeká rychlost v bajtech za sekundu";
    QTest::newRow("timeout 0") << QStringList{a, b, "--timeout", "0"} << CliOptions{}
                               << "--timeout čeká číslo od 1 do 3600, ne „0“";

    QTest::newRow("unknown long") << QStringList{a, b, "--bogus"} << CliOptions{} << "„--bogus“";
    QTest::newRow("unknown short") << QStringList{"-x", a} << CliOptions{} << "„-x“";
    QTest::newRow("a third address") << QStringList{a, b, "c.jpg"} << CliOptions{} << "„c.jpg“";
    QTest::newRow("no value") << QStringList{a, b, "--folder"} << CliOptions{} << "--folder potřebuje hodnotu";
    QTest::newRow("value to a switch") << QStringList{"--quiet=yes"} << CliOptions{} << "--quiet nemá hodnotu";
    // The message names the long option even when the short one was typed. The row gives no
    // addresses, so the bad value has to be reported ahead of their absence.
    QTest::newRow("parallel 0") << QStringList{"-j", "0"} << CliOptions{} << "--parallel čeká číslo od 1 do 8, ne „0“";
    QTest::newRow("parallel 9") << QStringList{"-j9"} << CliOptions{} << "od 1 do 8, ne „9“";
    QTest::newRow("width 10") << QStringList{"-w", "10"} << CliOptions{} << "--width čeká číslo od 1 do 9";
    QTest::newRow("retries letters") << QStringList{"--retries", "two"} << CliOptions{} << "ne „two“";
    // The "-1" has to be taken as the value of -c and refused as such, not reported as an unknown
    // option.
    QTest::newRow("counter negative") << QStringList{"-c", "-1"} << CliOptions{} << "--counter čeká";
    // 99999999999 doesn't fit a 32-bit int, whose largest value is 2147483647, so it must be
    // refused and not wrap round to some other number.
    QTest::newRow("counter too big") << QStringList{"-c", "99999999999"} << CliOptions{} << "--counter čeká";
    QTest::newRow("on-error") << QStringList{"--on-error", "ignore"} << CliOptions{}
                              << "--on-error čeká stop nebo skip, ne „ignore“";
    // Whichever comes first.
    QTest::newRow("new after find-last") << QStringList{a, "--find-last", "--new"} << CliOptions{}
                                         << "--new nelze spojit s --find-last";
    QTest::newRow("new with a value") << QStringList{a, "--new=yes"} << CliOptions{} << "--new nemá hodnotu";
    QTest::newRow("check, then print-last") << QStringList{a, "--check", "g", "--print-last"} << CliOptions{}
                                            << "--check nelze spojit s --print-last";
    QTest::newRow("check without its folder") << QStringList{"--check"} << CliOptions{} << "--check potřebuje hodnotu";
    QTest::newRow("refetch without check") << QStringList{"--refetch", a, b} << CliOptions{}
                                           << "--refetch patří k --check SLOŽKA";
}

// Runs one row. An empty error column means the arguments must parse, and a failure then prints
// the parser's own message, which tells more than a failed comparison would.
void TestCliRules::options()
{
    QFETCH(QStringList, args);
    QFETCH(CliOptions, expected);
    QFETCH(QString, error);
    const auto parsed = parse_options(args);
    if (error.isEmpty()) {
        // QFAIL returns from the slot, so the std::get below is reached only when the variant
        // holds options.
        if (const auto* e = std::get_if<QString>(&parsed))
            QFAIL(qPrintable(*e));
        QVERIFY(std::get<CliOptions>(parsed) == expected);
    } else {
        // The order matters: std::get throws if the variant holds the other type, so the kind is
        // settled first. The text is matched in part, which lets a row name just the piece it
        // cares about, while the program's prefix is required of every error.
        QVERIFY(std::holds_alternative<QString>(parsed));
        QVERIFY2(std::get<QString>(parsed).contains(error), qPrintable(std::get<QString>(parsed)));
        QVERIFY(std::get<QString>(parsed).startsWith("pixlovec: "));
    }
}

void TestCliRules::batchLines()
{
    // A batch line starts from the command line's options and may not name another batch.
    CliOptions base;
    base.settings.set(&Nastaveni::parallel, 3);
    base.quiet = true;
    // The last argument marks the list as a batch line. The line's own -j 2 must win over the
    // base's 3, while quiet, which the line doesn't mention, is carried over from the base.
    const auto line = parse_options({"a1.jpg", "a5.jpg", "-j", "2"}, base, true);
    QVERIFY(std::holds_alternative<CliOptions>(line));
    QCOMPARE(std::get<CliOptions>(line).settings.get(&Nastaveni::parallel).value_or(0), 2);
    QVERIFY(std::get<CliOptions>(line).quiet);
    const auto nested = parse_options({"--batch", "other.txt"}, base, true);
    QVERIFY(std::holds_alternative<QString>(nested));
    // An update for every line of the batch, and a line that asks for what the update does itself.
    CliOptions updates = base;
    updates.update = true;
    QVERIFY(std::get<CliOptions>(parse_options({"a1.jpg"}, updates, true)).update);
    // The clash is between an option of the line and one inherited from the base, so the check has
    // to look at the merged options and not just at the line's arguments.
    const auto clash = parse_options({"a1.jpg", "--skip-existing"}, updates, true);
    QVERIFY(std::holds_alternative<QString>(clash));
    QVERIFY(std::get<QString>(clash).contains("--new nelze spojit s --skip-existing"));

    // Each physical line tries one rule of the format: a # inside a word belongs to the word, a
    // backslash at the end joins the next line, quotes keep spaces, a line may end in CR LF, and a
    // backslash that ends a comment joins nothing. The last line has no newline and must still be
    // read.
    const QString text = "# nightly galleries\n"
                         "\n"
                         "http://x/a01.jpg http://x/a20.jpg -o /srv/a   # the first\n"
                         "http://x/b#1.jpg http://x/b#9.jpg \\\n"
                         "   --name 'b side' -j 2\n"
                         "  \t\n"
                         "http://x/c1.jpg \"http://x/c 9.jpg\" -n \"say \\\"c\\\"\"\r\n"
                         "http://x/d1.jpg 'open\n"
                         "http://x/e1.jpg http://x/e2.jpg#frag # comment \\\n"
                         "http://x/f1.jpg f\\ 2.jpg";
    const std::vector<BatchLine> expected{
        {3, {"http://x/a01.jpg", "http://x/a20.jpg", "-o", "/srv/a"}, {}},
        {4, {"http://x/b#1.jpg", "http://x/b#9.jpg", "--name", "b side", "-j", "2"}, {}},
        {7, {"http://x/c1.jpg", "http://x/c 9.jpg", "-n", "say \"c\""}, {}},
        {8, {}, "neukončené uvozovky '"},
        {9, {"http://x/e1.jpg", "http://x/e2.jpg#frag"}, {}},
        {10, {"http://x/f1.jpg", "f 2.jpg"}, {}},
    };
    const std::vector<BatchLine> lines = read_batch(text);
    // A mismatch in size ends the slot here, which keeps the index below within both vectors.
    QCOMPARE(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].number, expected[i].number);
        QCOMPARE(lines[i].args, expected[i].args);
        QCOMPARE(lines[i].error, expected[i].error);
    }
    QVERIFY(read_batch("").empty());
    QVERIFY(read_batch("# only\n   # comments\n").empty());
}

// Checks how options are laid over the file's settings: a given one replaces the file's value, and
// one not given leaves it. Here retries goes from 7 to 0, so a given zero counts, while
// skip_existing stays true because no option touches it.
void TestCliRules::overrides()
{
    Nastaveni file;
    file.parallel = 5;
    file.retries = 7;
    file.referer = Nastaveni::Referer::Slozka;
    file.skip_existing = true;
    // Nothing given: the file's settings as they are.
    QVERIFY(with_overrides(file, CliOptions{}) == file);

    // As -j 1 --retries 0 --on-error skip --referer https://example.org/gallery/ give them.
    CliOptions o;
    o.settings.set(&Nastaveni::parallel, 1);
    o.settings.set(&Nastaveni::retries, 0);
    o.settings.set(&Nastaveni::on_error, Nastaveni::PriChybe::Preskocit);
    o.settings.set(&Nastaveni::referer, Nastaveni::Referer::Vlastni);
    o.settings.set(&Nastaveni::referer_text, QString("https://example.org/gallery/"));
    const Nastaveni n = with_overrides(file, o);
    QCOMPARE(n.parallel, 1);
    QCOMPARE(n.retries, 0);
    QVERIFY(n.on_error == Nastaveni::PriChybe::Preskocit);
    QVERIFY(n.referer == Nastaveni::Referer::Vlastni);
    QCOMPARE(n.referer_text, QString("https://example.org/gallery/"));
    QVERIFY(n.skip_existing);
    // The later --referer wins, and it must also drop the address that the earlier one set;
    // otherwise that address would replace the file's text below.
    const auto none = parse_options({"--referer", "https://example.org/gallery/", "--referer", "none"});
    QVERIFY(std::get<CliOptions>(none).settings.get(&Nastaveni::referer) == Nastaveni::Referer::Zadny);
    // The file's text stays: only the choice was given at last.
    QCOMPARE(with_overrides(file, std::get<CliOptions>(none)).referer_text, file.referer_text);
    QVERIFY(with_overrides(file, std::get<CliOptions>(none)).referer == Nastaveni::Referer::Zadny);
}

// The rows give addresses and what must be derived from them. In "img007" to "img120" the part
// that changes is the number: the name is "img", the width 3 with the leading zeros counted, and
// the counter starts at "7", without them. When the folders differ and not the file names, as in
// /01/photo.jpg, the name comes from the file and the number from the folder.
void TestCliRules::inputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("counterIsNumber");

    QTest::newRow("names as the server's") << QStringList{"http://x/g/img007.jpg", "http://x/g/img120.jpg"} << "/cwd"
                                           << "img" << 3 << "7" << true;
    QTest::newRow("a query and a fragment") << QStringList{"http://x/p12.png?size=2#top", "http://x/p15.png?size=2#top"}
                                            << "/cwd" << "p" << 2 << "12" << true;
    QTest::newRow("a folder per image") << QStringList{"http://x/01/photo.jpg", "http://x/09/photo.jpg"} << "/cwd"
                                        << "photo" << 2 << "1" << true;
    QTest::newRow("only digits") << QStringList{"http://x/0005.jpg", "http://x/0010.jpg"} << "/cwd" << "" << 4 << "5" << true;
    // The counter starts from the first address even when it is the higher one, so the job begins
    // at 120.
    QTest::newRow("descending") << QStringList{"http://x/g/img120.jpg", "http://x/g/img007.jpg"} << "/cwd" << "img" << 3
                                << "120" << true;
    // Given options beat what the addresses suggest: width 1 instead of 3, counter "0" instead of
    // "7". The folder stays as written and isn't joined to /cwd. With the counter given by -c,
    // counterIsNumber is expected to be false, unlike in the derived rows.
    QTest::newRow("given") << QStringList{"http://x/img007.jpg", "http://x/img120.jpg", "-o", "out", "-n", "y", "-w",
                                          "1", "-c", "0"}
                           << "out" << "y" << 1 << "0" << false;
}

void TestCliRules::inputs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, counter);
    const auto parsed = parse_options(args);
    QVERIFY(std::holds_alternative<CliOptions>(parsed));
    // The second argument is the folder used when the options name none.
    const VstupyOkna v = job_inputs(std::get<CliOptions>(parsed), "/cwd");
    QCOMPARE(v.adresa1, args.at(0));
    QCOMPARE(v.adresa2, args.at(1));
    QCOMPARE(v.kam_ulozit, folder);
    QCOMPARE(v.nazev_souboru, name);
    QCOMPARE(v.delka_cisla, width);
    QCOMPARE(v.pocitat_obrazky_od, counter);
    // QTEST fetches the named column itself, so this one has no QFETCH above.
    QTEST(v.citac_je_cislo, "counterIsNumber");
}

void TestCliRules::statusLine_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("left");   // -1: not known
    QTest::addColumn<QString>("line");

    // The line names the image being worked on, so 0 done reads as image 1. No time has passed
    // yet, so no rate is shown, which also avoids a division by zero.
    QTest::newRow("at the start") << 0ll << 10ll << 0ll << 0ll << -1ll << "Obrázek 1 z 10, 0 bajtů";
    QTest::newRow("bytes only") << 0ll << 10ll << 500ll << 1000ll << -1ll << "Obrázek 1 z 10, 500 bajtů, 500 B/s";
    // 61440 bytes in 2000 ms are 30720 bytes a second, shown as 31 kB/s: units go by 1000 and the
    // figure is rounded.
    QTest::newRow("under way") << 2ll << 10ll << 61440ll << 2000ll << 8ll
                               << "Obrázek 3 z 10, 61 440 bajtů, 31 kB/s, zbývá 8 s";
    QTest::newRow("minutes") << 1ll << 100ll << 2600000ll << 2000ll << 198ll
                             << "Obrázek 2 z 100, 2 600 000 bajtů, 1,3 MB/s, zbývá 3 min 18 s";
    // From an hour up the seconds are dropped: 4980 s are 83 minutes, shown as 1 h 23 min.
    QTest::newRow("hours") << 1ll << 5000ll << 1000ll << 1000ll << 4980ll
                           << "Obrázek 2 z 5000, 1 000 bajtů, 1 kB/s, zbývá 1 h 23 min";
    // When all are done the image number stops at the total, 10 and not 11, and the time left is
    // dropped although the row supplies 3 s.
    QTest::newRow("all in") << 10ll << 10ll << 2048ll << 4000ll << 3ll << "Obrázek 10 z 10, 2 048 bajtů, 512 B/s";
}

void TestCliRules::statusLine()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, bytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, left);
    QFETCH(QString, line);
    JobFigures f{done, total, bytes, elapsedMs, std::nullopt};
    // A table column can't be left empty, so -1 stands for "not known" and the field then stays
    // nullopt. Zero counts as a known time.
    if (left >= 0)
        f.leftSeconds = left;
    QCOMPARE(status_line(f), line);
}

void TestCliRules::timeLeft_data()
{
    // Samples "ms:permille:done", one a redraw; what the line shows after
    // each ("-": nothing).
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<QString>("shown");

    // At 2000 ms 200 of 1000 permille are done, or 100 a second, so the remaining 800 take 8 s.
    // Nothing is shown before there is progress, nor once the job is complete.
    QTest::newRow("a steady rate") << 10ll << "0:0:0 1000:100:1 2000:200:2 5000:500:5 8000:800:8 9000:900:9 10000:1000:10"
                                   << "- 9 8 5 2 1 -";
    QTest::newRow("too early to tell") << 10ll << "0:0:0 500:50:0" << "- -";
    // The whole job's rate would say 10 s.
    QTest::newRow("the last seconds' rate") << 10ll << "0:0:0 5000:50:0 10000:100:1 15000:600:6"
                                            << "- 95 90 4";
    // From 4000 to 9500 ms nothing moves, so there is no recent rate to reckon with and the figure
    // disappears instead of freezing at 6.
    QTest::newRow("a stall in the middle hides it") << 10ll << "0:0:0 2000:200:2 4000:400:4 9500:400:4"
                                                    << "- 8 6 -";
    // A large last image slows the rate to a tenth: the figure counts down and never climbs.
    QTest::newRow("a slow last image") << 10ll
                                       << "0:0:0 1000:200:2 2000:400:4 3000:600:6 4000:800:8 5000:900:9 6000:910:9 "
                                          "7000:920:9 9000:940:9 12000:970:9 15000:990:9"
                                       << "- 4 3 2 1 1 1 1 1 1 1";
    QTest::newRow("one image, slowing") << 1ll << "0:0:0 1000:500:0 2000:600:0 3000:650:0 4000:700:0"
                                        << "- 1 1 1 1";
}

// Replays the samples as successive redraws. The history grows by one sample each time, and the
// previous estimate is handed back in, which is what lets time_left() keep the figure from
// climbing. Calling it afresh without that estimate would lose this.
void TestCliRules::timeLeft()
{
    QFETCH(qint64, total);
    QFETCH(QString, samples);
    QFETCH(QString, shown);
    std::vector<ProgressSample> history;
    std::optional<TimeLeft> left;
    QStringList seen;
    for (const QString& sample : samples.split(' ')) {
        const QStringList parts = sample.split(':');
        history.push_back({parts.at(0).toLongLong(), parts.at(1).toLongLong(), parts.at(2).toLongLong()});
        left = time_left(history, total, left);
        // The estimate is turned into seconds at the time of the newest sample, so the figure
        // depends on the moment it is asked for as well as on the estimate.
        seen << (left ? QString::number(seconds_at(*left, history.back().ms)) : QStringLiteral("-"));
    }
    QCOMPARE(seen.join(' '), shown);
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The .moc file
// has to be included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliRules)
#include "tst_cli_rules.moc"
