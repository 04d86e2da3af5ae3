#include "cli/job_output.h"

#include "cli/status_line.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString kStazen = QStringLiteral("Stažen");
const QString kPrazdny = QStringLiteral("Neexistuje zdroj");
const QString kNelze = QStringLiteral("Nelze stáhnout");
const QString kJizStazeno = QStringLiteral("Již staženo");
const QString kZastaveno = QStringLiteral("Zastaveno");
const QString kStahujeSe = QStringLiteral("Stahuje se");

bool is_end(const QString& status)
{
    return status == kStazen || status == kPrazdny || status == kNelze || status == kJizStazeno
        || status == kZastaveno;
}

qint64 digits_of(const QString& grouped)
{
    QString d = grouped;
    d.remove(QLatin1Char(' '));
    return d.toLongLong();
}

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

JobOutput::JobOutput(Form form, std::function<qint64()> total, std::function<void()> ended)
    : m_form(form), m_total(std::move(total)), m_ended(std::move(ended))
{
    // Ten redraws a second: steady to read, and nothing to a job's speed.
    m_redraw.setInterval(100);
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { drawStatus(); });
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    QObject::connect(&m_flush, &QTimer::timeout, [this] { printEnded(); });
}

JobOutput::~JobOutput()
{
    clearStatus();
}

void JobOutput::vymaz_vypis()
{
    m_rows.clear();
    m_rowCount = 11;
    m_running.clear();
    m_toPrint.clear();
    m_done = m_bytesDone = m_failed = 0;
    m_inputRefused = false;
    m_closing.clear();
    m_closingText.clear();
}

void JobOutput::nastav_bunku(qint64 radek, int sloupec, const QString& text)
{
    if (sloupec < 0 || sloupec > 3)
        return;
    Row& row = m_rows[radek];
    row.cells[sloupec] = text;
    if (sloupec != 1)
        return;
    if (text == kStahujeSe)
        m_running.insert(radek);
    else if (is_end(text) && !row.ended)
        rowEnded(radek);
}

void JobOutput::nastav_duvod(qint64 radek, const QString& duvod)
{
    m_rows[radek].reason = duvod;
}

QString JobOutput::bunka(qint64 radek, int sloupec) const
{
    const auto it = m_rows.find(radek);
    if (it == m_rows.end() || sloupec < 0 || sloupec > 3)
        return {};
    return it->second.cells[sloupec];
}

void JobOutput::rowEnded(qint64 radek)
{
    Row& row = m_rows[radek];
    row.ended = true;
    m_running.erase(radek);
    ++m_done;
    if (row.cells[1] == kNelze)
        ++m_failed;
    m_toPrint.push_back(radek);
    m_flush.start();
}

void JobOutput::printEnded()
{
    for (const qint64 radek : m_toPrint) {
        const Row& row = m_rows[radek];
        const QString& status = row.cells[1];
        if (status == kStazen || status == kPrazdny)
            m_bytesDone += digits_of(row.cells[2]);
        const QString& name = row.cells[0];
        if (status == kNelze) {
            if (m_form == Form::Plain)
                put_line(stdout, name + QStringLiteral(": ") + status);
            above(stderr, name + QStringLiteral(": ") + (row.reason.isEmpty() ? status : row.reason));
        } else if (m_form == Form::Plain) {
            QString line = name + QStringLiteral(": ") + status;
            if (status == kStazen || status == kJizStazeno)
                line += QStringLiteral(", ") + row.cells[2] + QStringLiteral(" bajtů");
            put_line(stdout, line);
        }
    }
    m_toPrint.clear();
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
    m_flush.stop();
    printEnded();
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

void JobOutput::chyba_vstupu(const QString& text)
{
    m_inputRefused = true;
    error(text);
}

void JobOutput::zprava_hotovo(const QString& text)
{
    // Rows ended in the same step come first.
    printEnded();
    m_closingText = text;
    if (m_form == Form::Quiet)
        return;
    if (m_running_job)
        m_closing.emplace_back(stdout, as_lines(text));
    else
        message(text);
}

void JobOutput::zprava_chyba(const QString& text)
{
    printEnded();
    m_closingText = text;
    if (m_running_job)
        m_closing.emplace_back(stderr, as_lines(text));
    else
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

qint64 JobOutput::bytesInFlight() const
{
    qint64 bytes = 0;
    for (const qint64 radek : m_running) {
        const auto it = m_rows.find(radek);
        if (it == m_rows.end())
            continue;
        const qint64 size = digits_of(it->second.cells[2]);
        const QString& percent = it->second.cells[3];
        // Without a percentage the size is what came so far (no length was sent).
        bytes += percent.isEmpty() ? size : size * percent.toLongLong() / 100;
    }
    return bytes;
}

void JobOutput::drawStatus()
{
    if (m_form != Form::Terminal)
        return;
    QString text = !m_running_job && !m_step.isEmpty()
        ? m_step
        : status_line({m_done, m_total ? m_total() : 0, m_bytesDone + bytesInFlight(), m_clock.elapsed()});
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
