// "Náhledy série" measured: thumbnails of a folder of pictures on the pool,
// and a series of ten thousand pictures opened and scrolled in the real
// window. Also makes the pictures these use, and the screenshot of the grid.
//
//   grid_bench make DIR COUNT WIDTH HEIGHT [DISTINCT]   real JPEGs, quality 90
//   grid_bench thumbs DIR SIZE                          every file's thumbnail, one thread a core
//   grid_bench open DIR                                 the series of DIR's files in the grid
//   grid_bench shot DIR SIDE MS                         the grid with gaps, held MS for a screenshot

#include "app/message_box.h"
#include "app/nahledy_model.h"
#include "app/nahledy_okno.h"
#include "app/pixlovec_f.h"
#include "thumbs/thumb_pool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

long status_kb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A picture with the detail of a photograph: gradients, shapes and grain,
// so that the encoder has real work and the decoder too.
QImage photo(int width, int height, quint32 seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    QPainter p(&img);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor::fromHsv(int(rng.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(rng.bounded(360)), 200, 90));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), int(rng.bounded(256)), int(rng.bounded(256)), 160));
        p.setPen(Qt::NoPen);
        const int r = int(rng.bounded(width / 8)) + 10;
        p.drawEllipse(QPoint(int(rng.bounded(width)), int(rng.bounded(height))), r, r);
    }
    p.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(rng.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

int make(const QStringList& a)
{
    const QString dir = a[0];
    const int count = a[1].toInt(), width = a[2].toInt(), height = a[3].toInt();
    const int distinct = a.size() > 4 ? a[4].toInt() : count;
    QDir().mkpath(dir);
    std::vector<QString> made;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/img%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (i < distinct) {
            QImageWriter w(path, "jpeg");
            w.setQuality(90);
            if (!w.write(photo(width, height, quint32(i + 1))))
                return 1;
            made.push_back(path);
        } else if (!QFile::copy(made[size_t(i) % made.size()], path)) {
            return 1;
        }
    }
    return 0;
}

QStringList filesOf(const QString& dir)
{
    QStringList files;
    for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    return files;
}

int thumbs(const QStringList& a)
{
    const QStringList files = filesOf(a[0]);
    const int size = a[1].toInt();
    ThumbPool pool(thumbnailRoot());
    pool.setSize(thumbSizeFor(size));
    int ready = 0, failed = 0;
    QObject::connect(&pool, &ThumbPool::ready, [&](int, const QImage& image) {
        ++ready;
        failed += image.isNull();
        if (ready == files.size())
            QCoreApplication::quit();
    });
    QElapsedTimer t;
    t.start();
    pool.setVisible(0, int(files.size()) - 1);
    for (int i = 0; i < files.size(); ++i)
        pool.request(i, files[i]);
    QCoreApplication::exec();
    std::printf("seconds=%.6f files=%lld threads=%d failed=%d peak_kb=%ld result=%s\n", t.nsecsElapsed() / 1e9,
                static_cast<long long>(files.size()), QThread::idealThreadCount(), failed, status_kb("VmHWM:"),
                failed ? "failed" : "ok");
    return failed ? 1 : 0;
}

// A job's events for the series of the files: saved, but for the numbers in `gaps`.
void feed(NahledyOkno& grid, const QStringList& files, const std::map<int, ImageEvent>& gaps)
{
    SeriesRun run;
    run.key = {QStringLiteral("http://example.invalid/img{n}.jpg"), QFileInfo(files.value(0)).absolutePath(),
               QStringLiteral("img")};
    run.shape.firstNumber = 1;
    run.shape.width = 5;
    grid.jobStarted({qint64(files.size()), run});
    for (int i = 0; i < files.size(); ++i) {
        ImageEvent e;
        e.row = i + 1;
        e.number = i + 1;
        e.file = files[i];
        e.status = ImageStatus::Saved;
        if (const auto g = gaps.find(i + 1); g != gaps.end()) {
            e.status = g->second.status;
            e.reason = g->second.reason;
        }
        grid.imageChanged(e);
    }
    JobOutcome end;
    end.count = files.size();
    grid.jobEnded(end);
}

int open(const QStringList& a)
{
    const QStringList files = filesOf(a[0]);
    TForm1 w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    QCoreApplication::processEvents();
    const long mainKb = status_kb("VmRSS:");
    NahledyOkno& grid = *w.nahledy();
    feed(grid, files, {});

    // Opened: from the menu to the first frame with its cells.
    QElapsedTimer t;
    t.start();
    w.NahledySerie1->trigger();
    if (!QTest::qWaitForWindowExposed(&grid))
        return 1;
    grid.mrizka->viewport()->repaint();
    const double openMs = t.nsecsElapsed() / 1e6;

    // Scrolled from top to bottom a page per frame, each page new cells whose
    // thumbnails are asked for; the worst time between two frames beyond the
    // frame's own 16 ms is the longest stall.
    QScrollBar* bar = grid.mrizka->verticalScrollBar();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    long peakKb = 0;
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 16'000'000);
        last = now;
        peakKb = std::max(peakKb, status_kb("VmRSS:"));
        if (bar->value() >= bar->maximum())
            QCoreApplication::quit();
        bar->setValue(bar->value() + bar->pageStep());
    });
    step.start(16);
    QCoreApplication::exec();
    std::printf("open_ms=%.2f cells=%d worst_stall_ms=%.2f main_kb=%ld grid_peak_above_kb=%ld result=ok\n", openMs,
                grid.model().count(), std::max<qint64>(0, worst) / 1e6, mainKb, peakKb - mainKb);
    return 0;
}

int shot(const QStringList& a)
{
    QStringList files = filesOf(a[0]);
    TForm1 w;
    w.show();
    NahledyOkno& grid = *w.nahledy();
    std::map<int, ImageEvent> gaps;
    auto gap = [&](int n, ImageStatus s, FailureReason r) {
        ImageEvent e;
        e.status = s;
        e.reason = r;
        gaps[n] = e;
    };
    gap(3, ImageStatus::Missing, FailureReason::status(404));
    gap(7, ImageStatus::Copy, FailureReason::samePicture(2));
    gap(9, ImageStatus::Failed, FailureReason::status(500));
    gap(12, ImageStatus::Placeholder, FailureReason::placeholderRedirect(QStringLiteral("http://h/none.png")));
    gap(14, ImageStatus::Stopped, FailureReason::cancelled());
    gap(15, ImageStatus::Queued, {});
    gap(16, ImageStatus::Queued, {});
    feed(grid, files, gaps);
    w.move(0, 0);
    w.NahledySerie1->trigger();
    grid.setSide(a[1].toInt());
    grid.move(w.frameGeometry().right() + 8, 0);
    grid.resize(a[1].toInt() <= 96 ? 560 : 880, a[1].toInt() <= 96 ? 470 : 700);
    grid.selectCell(4);
    QElapsedTimer hold;
    hold.start();
    while (hold.elapsed() < a[2].toInt())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pixlovec"));
    QApplication::setApplicationName(QStringLiteral("Pixlovec"));
    message_box::setHook([](const MessageBoxCall& c) { std::fprintf(stderr, "box: %s\n", qPrintable(c.text)); });
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == "make" && args.size() >= 5)
        return make(args.mid(1));
    if (mode == "thumbs" && args.size() == 3)
        return thumbs(args.mid(1));
    if (mode == "open" && args.size() == 2)
        return open(args.mid(1));
    if (mode == "shot" && args.size() == 4)
        return shot(args.mid(1));
    std::fprintf(stderr, "usage: %s make DIR COUNT WIDTH HEIGHT [DISTINCT] | thumbs DIR SIZE | open DIR | shot DIR SIDE MS\n",
                 argv[0]);
    return 2;
}
