/*
 * Turns a job's events into text on stdout and stderr. zamknout_vstupy(true) starts the clock and
 * the redraw timer, the observer calls then update the counters, and zamknout_vstupy(false) draws
 * the last figures, prints the closing box held back until then and calls m_ended. Messages go out
 * through put(), and above() wraps it where the status line has to be taken off first and drawn
 * again after. m_statusShown records whether that line is on the screen, and both erasing and
 * redrawing depend on it.
 */
#include "cli/job_output.h"

#include "cli/status_line.h"
#include "job/serie.h"
#include "words/failure_text.h"
#include "words/image_words.h"
#include "words/job_closing.h"
#include "words/system_error.h"

#include <algorithm>
#include <cerrno>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A box's lines ("\r" in some of the window's texts) as lines of the output.
QString as_lines(QString text)
{
    // The pair goes first: replacing a lone "\r" before it would turn each "\r\n" into two line
    // ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// False when the stream took it not.
bool put_line(FILE* stream, const QString& text)
{
    // The flush runs even after a short write, and its result counts too: stdio buffers, so a
    // closed pipe often shows only there. put() reads errno right after this.
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

// Asks about stderr, where the status line is drawn, so the width is right with stdout sent to a
// file. 80 when stderr is no terminal or reports no width.
int terminal_columns()
{
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

} // namespace

JobOutput::JobOutput(Form form, std::function<void()> ended, std::function<void()> stdoutClosed)
    : m_form(form), m_ended(std::move(ended)), m_stdoutClosed(std::move(stdoutClosed))
{
    // Ten redraws a second: steady to read, and nothing to a job's speed.
    m_redraw.setInterval(100);
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { drawStatus(); });
}

JobOutput::~JobOutput()
{
    // Takes off a line still on the screen, such as a step. After a job's regular end
    // m_statusShown is false already, so its last figures stay.
    clearStatus();
}

void JobOutput::jobCleared()
{
    // The samples and m_left must go with the counters: their times belong to the last job's
    // clock, which starts again from 0 at the next lock.
    m_total = m_done = m_bytes = m_permille = m_failed = 0;
    m_samples.clear();
    m_left.reset();
    m_inputRefused = false;
    m_closing.clear();
    m_closingText.clear();
}

void JobOutput::imageChanged(const ImageEvent& e)
{
    if (!hasEnded(e.status))
        return;
    // A row judged anew was counted once; a placeholder past the series'
    // end is no failure.
    if (!e.again) {
        ++m_done;
        if (hasFailed(e.status))
            ++m_failed;
    }
    printEnded(e);
}

void JobOutput::printEnded(const ImageEvent& e)
{
    const QString name = jmeno_souboru(e.file);
    const QString status = statusWord(e);
    if (hasFailed(e.status)) {
        if (m_form.lines)
            put(stdout, name + QStringLiteral(": ") + status);
        // The reason goes to stderr even without lines on stdout; the status word stands in for a
        // reason that has no text.
        const QString why = failure_text(e.reason);
        above(stderr, name + QStringLiteral(": ") + (why.isEmpty() ? status : why));
    } else if (m_form.lines) {
        QString line = name + QStringLiteral(": ") + status;
        if (e.status == ImageStatus::Saved || e.status == ImageStatus::AlreadyThere)
            line += QStringLiteral(", ") + cislo_s_mezerami(e.bytes) + QStringLiteral(" bajtů");
        put(stdout, line);
    }
}

void JobOutput::jobEnded(const JobOutcome& o)
{
    // An update's gaps (numbers the server does not have) are no failure.
    if (o.update)
        m_failed = o.update->failed;
    const ClosingBox box = closingBox(o);
    if (box.kind == ClosingBox::Kind::None)
        return;
    // Kept before the quiet check, so closingText() has the text even when nothing is printed.
    m_closingText = box.text;
    const bool error = box.kind == ClosingBox::Kind::Error;
    if (!error && m_form.quiet)
        return;
    FILE* stream = error ? stderr : stdout;
    // During a job the box waits in m_closing: printed now, it would stand above the last status
    // line and not below it.
    if (m_running_job)
        m_closing.emplace_back(stream, as_lines(box.text));
    else
        above(stream, as_lines(box.text));
}

void JobOutput::zamknout_vstupy(bool locked)
{
    m_running_job = locked;
    if (locked) {
        // Emptied here because the last draw below runs with m_running_job already false, and a
        // step left over would then be shown in place of the figures.
        m_step.clear();
        m_clock.start();
        if (m_form.status) {
            drawStatus();
            m_redraw.start();
        }
        return;
    }
    if (m_statusShown) {
        m_redraw.stop();
        drawStatus();   // the job's last figures stay on the screen
        std::fputs("\n", stderr);
        std::fflush(stderr);
        // The "\n" has left the line for good; with the flag still set, a later clearStatus()
        // would erase whatever line the cursor is on.
        m_statusShown = false;
    }
    for (const auto& [stream, text] : m_closing)
        put(stream, text);
    m_closing.clear();
    if (m_ended)
        m_ended();
}

QString JobOutput::slozka_nelze(int err, const QString& slozka)
{
    return folder_error_text(err, slozka);
}

void JobOutput::chyba_vstupu(const QString& text)
{
    m_inputRefused = true;
    error(text);
}

void JobOutput::error(const QString& text)
{
    above(stderr, as_lines(text));
}

void JobOutput::message(const QString& text)
{
    if (!m_form.quiet)
        above(stdout, as_lines(text));
}

void JobOutput::step(const QString& text)
{
    if (!m_form.status) {
        if (m_form.lines && !text.isEmpty())
            put(stdout, text);
        return;
    }
    m_step = text;
    if (text.isEmpty())
        clearStatus();
    else
        drawStatus();
}

void JobOutput::above(FILE* stream, const QString& text)
{
    // Read before clearStatus() resets it, so a line that was not there is not drawn.
    const bool redraw = m_statusShown;
    clearStatus();
    put(stream, text);
    if (redraw)
        drawStatus();
}

void JobOutput::put(FILE* stream, const QString& text)
{
    if (stream == stdout && !m_stdoutOpen)
        return;
    // The prefix goes before each line of the text: with "[2] ", "a\nb" becomes "[2] a\n[2] b".
    if (stream == stderr && !m_errorPrefix.isEmpty()) {
        put_line(stream, m_errorPrefix + QString(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + m_errorPrefix));
        return;
    }
    // EPIPE arrives as an error only where SIGPIPE is ignored or blocked; by default the signal
    // ends the process.
    if (put_line(stream, text) || stream != stdout || errno != EPIPE)
        return;
    // Its reader has gone (| head): the job ends as Stop ends it.
    m_stdoutOpen = false;
    // m_stdoutOpen is false by now, so whatever the callback prints to stdout is dropped and
    // cannot call it again.
    if (m_stdoutClosed)
        m_stdoutClosed();
}

void JobOutput::clearStatus()
{
    if (!m_statusShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_statusShown = false;
}

JobFigures JobOutput::figures()
{
    const qint64 now = m_clock.elapsed();
    // Each call adds a sample, so the timer's redraws give about ten a second. The new one has age
    // 0, which stops the trimming below before the deque is empty.
    m_samples.push_back({now, m_permille, m_done});
    while (now - m_samples.front().ms > kRateWindowMs)
        m_samples.pop_front();
    const std::vector<ProgressSample> history(m_samples.begin(), m_samples.end());
    m_left = time_left(history, m_total, m_left);
    JobFigures f{m_done, m_total, m_bytes, now, std::nullopt};
    if (m_left)
        f.leftSeconds = seconds_at(*m_left, now);
    return f;
}

void JobOutput::drawStatus()
{
    if (!m_form.status)
        return;
    QString text = !m_running_job && !m_step.isEmpty() ? m_step : status_line(figures());
    // One screen line: a line that wrapped could not be redrawn in place.
    const int room = terminal_columns() - 1;
    if (text.size() > room)
        text.truncate(std::max(room, 0));
    // An unchanged text is skipped only while it is on the screen; after clearStatus() the same
    // text has to be written again.
    if (m_statusShown && text == m_lastStatus)
        return;
    m_lastStatus = text;
    // Written over the old line without erasing it first, which avoids flicker; "\033[K" then
    // removes the tail of a longer old text.
    const QByteArray bytes = ("\r" + text + "\033[K").toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_statusShown = true;
}
