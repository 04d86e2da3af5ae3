#pragma once
// What a job without a window shows. On a terminal: one status line redrawn
// in place, each failure printed above it as it happens. Otherwise (a log, a
// pipe): one plain line per image, naming its file and its status, with no
// control characters. Errors go to stderr in the words of the window's boxes.

#include "job/download_job.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class JobOutput : public JobView {
public:
    enum class Form { Terminal, Plain, Quiet };
    // `total`: the images of the running job. `ended`: the job has ended,
    // whichever way.
    JobOutput(Form form, std::function<qint64()> total, std::function<void()> ended);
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
    // A step before the job (the search for new images): on a terminal in
    // the status line's place, otherwise a line of its own; nothing when
    // quiet. An empty one takes the last one off the terminal.
    void step(const QString& text);

    void vymaz_vypis() override;
    qint64 pocet_radku() const override { return m_rowCount; }
    void pridej_radek() override { ++m_rowCount; }
    void nastav_bunku(qint64 radek, int sloupec, const QString& text) override;
    void nastav_duvod(qint64 radek, const QString& duvod) override;
    QString bunka(qint64 radek, int sloupec) const override;
    void zamknout_vstupy(bool locked) override;
    void nastav_prubeh(qint64, qint64) override {}
    void nastav_info(const QString&) override {}
    void nastav_info2(const QString&) override {}
    void chyba_vstupu(const QString& text) override;
    void zprava_hotovo(const QString& text) override;
    void zprava_chyba(const QString& text) override;
    std::optional<QString> nahled_souboru(const QString&) override { return std::nullopt; }

private:
    struct Row {
        QString cells[4];
        QString reason;
        bool ended = false;
    };
    void rowEnded(qint64 row);
    // The rows that ended, printed once their cells are final (the name
    // learns its extension and the reason arrives after the status).
    void printEnded();
    void above(FILE* stream, const QString& text);
    void drawStatus();
    void clearStatus();
    qint64 bytesInFlight() const;

    Form m_form;
    std::function<qint64()> m_total;
    std::function<void()> m_ended;
    std::map<qint64, Row> m_rows;
    qint64 m_rowCount = 11;
    std::set<qint64> m_running;     // rows being fetched
    std::vector<qint64> m_toPrint;
    qint64 m_done = 0;
    qint64 m_bytesDone = 0;
    qint64 m_failed = 0;
    bool m_inputRefused = false;
    bool m_statusShown = false;
    QString m_lastStatus;
    QString m_step;   // shown in the status line's place until a job starts
    QString m_closingText;
    bool m_running_job = false;
    // The boxes that end a job, shown below its last status line.
    std::vector<std::pair<FILE*, QString>> m_closing;
    QElapsedTimer m_clock;
    QTimer m_redraw;
    QTimer m_flush;
};
