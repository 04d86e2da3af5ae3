#include "cli/job_output.h"

#include "cli/status_line.h"
#include "job/serie.h"
#include "words/failure_text.h"
#include "words/image_words.h"
#include "words/job_closing.h"
#include "words/system_error.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A box's lines ("\r" in some of the window's texts) as lines of the output.
QString as_lines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void put_line(FILE* stream, const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int terminal_columns()
{
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

} // namespace

JobOutput::JobOutput(Form form, std::function<void()> ended) : m_form(form), m_ended(std::move(ended))
{
    // Ten redraws a second: steady to read, and nothing to a job's speed.
    m_redraw.setInterval(100);
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { drawStatus(); });
}

JobOutput::~JobOutput()
{
    clearStatus();
}

void JobOutput::jobCleared()
{
    m_total = m_done = m_bytes = m_failed = 0;
    m_inputRefused = false;
    m_closing.clear();
    m_closingText.clear();
}

void JobOutput::imageChanged(const ImageEvent& e)
{
    if (!hasEnded(e.status))
        return;
    ++m_done;
    if (hasFailed(e.status))
        ++m_failed;
    printEnded(e);
}

void JobOutput::printEnded(const ImageEvent& e)
{
    const QString name = jmeno_souboru(e.file);
    const QString status = statusWord(e);
    if (hasFailed(e.status)) {
        if (m_form == Form::Plain)
            put_line(stdout, name + QStringLiteral(": ") + status);
        const QString why = failure_text(e.reason);
        above(stderr, name + QStringLiteral(": ") + (why.isEmpty() ? status : why));
    } else if (m_form == Form::Plain) {
        QString line = name + QStringLiteral(": ") + status;
        if (e.status == ImageStatus::Saved || e.status == ImageStatus::AlreadyThere)
            line += QStringLiteral(", ") + cislo_s_mezerami(e.bytes) + QStringLiteral(" bajtů");
        put_line(stdout, line);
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
    m_closingText = box.text;
    const bool error = box.kind == ClosingBox::Kind::Error;
    if (!error && m_form == Form::Quiet)
        return;
    FILE* stream = error ? stderr : stdout;
    if (m_running_job)
        m_closing.emplace_back(stream, as_lines(box.text));
    else
        above(stream, as_lines(box.text));
}

void JobOutput::zamknout_vstupy(bool locked)
{
    m_running_job = locked;
    if (locked) {
        m_step.clear();
        m_clock.start();
        if (m_form == Form::Terminal) {
            drawStatus();
            m_redraw.start();
        }
        return;
    }
    if (m_statusShown) {
        m_redraw.stop();
        drawStatus();   // the job's last figures stay on the screen
        std::fputs("\n", stdout);
        std::fflush(stdout);
        m_statusShown = false;
    }
    for (const auto& [stream, text] : m_closing)
        put_line(stream, text);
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
    if (m_form != Form::Quiet)
        above(stdout, as_lines(text));
}

void JobOutput::step(const QString& text)
{
    if (m_form == Form::Plain && !text.isEmpty())
        put_line(stdout, text);
    if (m_form != Form::Terminal)
        return;
    m_step = text;
    if (text.isEmpty())
        clearStatus();
    else
        drawStatus();
}

void JobOutput::above(FILE* stream, const QString& text)
{
    const bool redraw = m_statusShown;
    clearStatus();
    put_line(stream, text);
    if (redraw)
        drawStatus();
}

void JobOutput::clearStatus()
{
    if (!m_statusShown)
        return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_statusShown = false;
}

void JobOutput::drawStatus()
{
    if (m_form != Form::Terminal)
        return;
    QString text = !m_running_job && !m_step.isEmpty()
        ? m_step
        : status_line({m_done, m_total, m_bytes, m_clock.elapsed()});
    // One screen line: a line that wrapped could not be redrawn in place.
    const int room = terminal_columns() - 1;
    if (text.size() > room)
        text.truncate(std::max(room, 0));
    if (m_statusShown && text == m_lastStatus)
        return;
    m_lastStatus = text;
    const QByteArray bytes = ("\r" + text + "\033[K").toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    m_statusShown = true;
}
