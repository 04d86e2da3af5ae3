#pragma once
// What the tests of the window share: the real window on the offscreen
// platform, settings in a folder of the test's own, every message box and
// desktop service caught through the program's seams, a loopback server, and
// a series typed in and started as a user would.
//
// A test class derives from it beside QObject and calls setUpRig() from
// initTestCase(), openWindow() from init() and closeWindow() from cleanup().

#include "app/message_box.h"
#include "app/pixlovec_f.h"

#include "test_server.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class WindowRig {
protected:
    // Once: libcurl, the settings' folder, and the seams caught.
    void setUpRig();
    // Before each test: no settings, no boxes, a new server and folder, and a
    // new window shown.
    void openWindow();
    // After each test: the window gone, stalled answers released, every
    // transfer ended, the server gone.
    void closeWindow();

    // Boxes go to `boxes` again, after a test let a real one through.
    void catchBoxes();
    // The boxes' texts, in order.
    QStringList texts() const;
    // One setting, where the window reads them at Start.
    static void setting(const QString& key, const QVariant& value);
    // A series typed into the window, to be saved in `dir` as base + number.
    void type(const QString& first, const QString& last, const QString& base = "x", int width = 1, int from = 1);
    // Presses the Start button, which reads "Zastavit …" while something runs.
    void start();
    // Presses it as Stop, as a user would: no sooner than 400 ms after the
    // last start(), since a press within is taken for a double click's second.
    void pressStop();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<QTemporaryDir> dir;   // the test's own files
    QList<MessageBoxCall> boxes;
    int answer = -1;   // the button chosen in a box that asks; -1 for its last
    QStringList opened;   // the files the window had the desktop open
    QTemporaryDir settingsDir;   // the user's own settings are never read or written
    QElapsedTimer started;       // since the last start()
};
