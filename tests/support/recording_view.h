#pragma once
// What a front end without a window shows of a job, kept for the tests to
// read: the listing's cells in the window's words (a row's failure reason as
// column 9), the second info label, the boxes and the previews.

#include "job/download_job.h"
#include "words/job_screen.h"

#include <QStringList>

#include <map>

struct RecordingView : JobView, JobScreen {
    static constexpr int kReason = 9;

    std::map<std::pair<qint64, int>, QString> cells;
    qint64 rows = 11;
    QString info2;
    QStringList boxes;   // "caption: text"
    QStringList previews;
    ScreenWords words{*this};

    // The job's jobs are shown here, after `first` (the history) when given.
    void watch(DownloadJob& job, JobObserver* first = nullptr);
    QString bunka(qint64 r, int c) const;

    void vymaz_vypis() override;
    qint64 pocet_radku() const override { return rows; }
    void pridej_radek() override { ++rows; }
    void nastav_bunku(qint64 r, int c, const QString& t) override { cells[{r, c}] = t; }
    void nastav_duvod(qint64 r, const QString& t) override { cells[{r, kReason}] = t; }
    void zamknout_vstupy(bool) override {}
    void nastav_prubeh(qint64, qint64) override {}
    void nastav_info(const QString&) override {}
    void nastav_info2(const QString& t) override { info2 = t; }
    void chyba_vstupu(const QString& t) override { boxes << "Error: " + t; }
    void zprava_hotovo(const QString& t) override { boxes << "Zpráva: " + t; }
    void zprava_chyba(const QString& t) override { boxes << "Chyba: " + t; }
    std::optional<QString> nahled_souboru(const QString& c) override;
};
