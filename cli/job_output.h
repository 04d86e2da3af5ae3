#pragma once
// What a job without a window shows. On a terminal's stderr: one status
// line redrawn in place, as curl and wget draw their progress, each failure
// printed above it as it happens. On stdout, unless it is that same terminal:
// one plain line per image, naming its file and its status, with no control
// characters. Errors go to stderr in the words of the window's boxes. A
// stdout that is closed (a pipe whose reader has gone) is told once and
// written to no more.

#include "cli/status_line.h"
#include "cli/time_left.h"
#include "job/download_job.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class JobOutput : public JobView, public JobObserver {
public:
    struct Form {
        bool status = false;   // the status line, on stderr (a terminal)
        bool lines = true;     // a line for each image and step, on stdout
        bool quiet = false;    // errors only

        Form quietened(bool q) const { return q ? Form{false, false, true} : *this; }
    };
    // `ended`: the job has ended, whichever way. `stdoutClosed`: writing to
    // stdout failed for good (EPIPE); called once.
    JobOutput(Form form, std::function<void()> ended, std::function<void()> stdoutClosed = {});
    ~JobOutput() override;

    // How the last job went.
    bool inputRefused() const { return m_inputRefused; }
    qint64 failed() const { return m_failed; }
    // The text of the box that ended the last job, whether printed or not.
    const QString& closingText() const { return m_closingText; }

    // Outside a job's own messages: an error (stderr) and a message (stdout,
    // not when quiet), printed above the status line.
    void error(const QString& text);
    void message(const QString& text);
    // Put before every line on stderr: which batch line and series it is.
    void setErrorPrefix(const QString& prefix) { m_errorPrefix = prefix; }
    // A step before the job (the search for new images): on a terminal in
    // the status line's place, otherwise a line of its own; nothing when
    // quiet. An empty one takes the last one off the terminal.
    void step(const QString& text);

    // JobObserver
    void jobCleared() override;
    void jobStarted(const JobStart& s) override { m_total = s.count; }
    void imageChanged(const ImageEvent& e) override;
    void progressChanged(const JobProgress& p) override
    {
        m_bytes = p.bytes;
        m_permille = p.permille;
    }
    void jobEnded(const JobOutcome& o) override;

    // JobView
    void zamknout_vstupy(bool locked) override;
    void chyba_vstupu(const QString& text) override;
    std::optional<QString> nahled_souboru(const QString&) override { return std::nullopt; }
    QString slozka_nelze(int err, const QString& slozka) override;
    bool cela_cesta() const override { return true; }

private:
    // An image's line as it ends.
    void printEnded(const ImageEvent& e);
    void above(FILE* stream, const QString& text);
    // A line to the stream; to stdout only while it is open.
    void put(FILE* stream, const QString& text);
    void drawStatus();
    // The status line's figures now; takes a sample of the progress.
    JobFigures figures();
    void clearStatus();

    Form m_form;
    std::function<void()> m_ended;
    std::function<void()> m_stdoutClosed;
    QString m_errorPrefix;
    bool m_stdoutOpen = true;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_bytes = 0;
    qint64 m_permille = 0;
    // The last seconds of the job's progress, for the time left.
    std::deque<ProgressSample> m_samples;
    std::optional<TimeLeft> m_left;
    qint64 m_failed = 0;
    bool m_inputRefused = false;
    bool m_statusShown = false;
    QString m_lastStatus;
    QString m_step;   // shown in the status line's place until a job starts
    QString m_closingText;
    bool m_running_job = false;
    // The box that ends a job, shown below its last status line.
    std::vector<std::pair<FILE*, QString>> m_closing;
    QElapsedTimer m_clock;
    QTimer m_redraw;
};
