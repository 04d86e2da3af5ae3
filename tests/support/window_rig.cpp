/*
 * Runs the real window against a loopback server, one test at a time. openWindow() builds server,
 * folder and window afresh, type() and start() work the widgets, and closeWindow() takes it all
 * down in an order that lets the transfers end. The hooks capture this object and write into its
 * lists, so the rig has to be alive whenever one of them is called.
 */
#include "window_rig.h"

#include <algorithm>

#include "libcurl_ready.h"

#include "app/desktop.h"
#include "net/http_get_thread.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

// A chooser nobody answers would be a modal dialog that hangs the test.
void cancelChoosers()
{
    desktop::setChooseFolderHook([](const QString&) { return QString(); });
    desktop::setChooseFileHook([](const QString&) { return QString(); });
}

} // namespace

void WindowRig::setUpRig()
{
    // A failed QVERIFY returns from this function at once, so the hooks below are then not set.
    QVERIFY(libcurl_ready());
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The history of series, too, stays out of the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(settingsDir.path() + QStringLiteral("/data")));
    catchBoxes();
    desktop::setOpenHook([this](const QString& path) { opened << path; });
    cancelChoosers();
}

void WindowRig::openWindow()
{
    // Cleared before the window is built, so that nothing an earlier test stored with setting()
    // reaches it.
    QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")).clear();
    boxes.clear();
    opened.clear();
    answer = -1;
    catchBoxes();
    // Nothing is opened for real unless a test says so.
    desktop::setOpenHook([this](const QString& path) { opened << path; });
    server = std::make_unique<TestServer>();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    w = std::make_unique<TForm1>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void WindowRig::closeWindow()
{
    // The window goes first and the server last: stalled replies must be released before the wait,
    // or a transfer stuck on one could use up the five seconds.
    w.reset();
    if (server)
        server->releaseStalls();
    cancelChoosers();
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    server.reset();
}

void WindowRig::catchBoxes()
{
    message_box::setHook([this](const MessageBoxCall& c) { boxes << c; });
    // With answer at -1, a box of two buttons gets 1, its last; a box without buttons gets -1.
    message_box::setAnswerHook(
        [this](const MessageBoxCall& c) { return answer < 0 ? int(c.buttons.size()) - 1 : answer; });
}

QStringList WindowRig::texts() const
{
    QStringList t;
    for (const auto& b : boxes)
        t << b.text;
    return t;
}

void WindowRig::setting(const QString& key, const QVariant& value)
{
    QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")).setValue(key, value);
}

void WindowRig::type(const QString& first, const QString& last, const QString& base, int width, int from)
{
    w->adresa1->setText(first);
    w->adresa2->setText(last);
    w->kam_ulozit->setText(dir->path());
    w->nazev_souboru->setText(base);
    w->delka_cisla->setText(QString::number(width));
    w->pocitat_obrazky_od->setText(QString::number(from));
}

void WindowRig::start()
{
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    // After the click: the window's own clock started within it.
    started.start();
}

void WindowRig::pressStop()
{
    // Pressed 150 ms after start() this waits 250 ms more; past 400 ms the difference is negative
    // and max() makes it 0.
    QTest::qWait(int(std::max<qint64>(0, 400 - started.elapsed())));
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
}
