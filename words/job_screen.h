#pragma once
// A job as the window shows it: the listing's rows, the progress bar with
// its two labels, and the box that ends the job. ScreenWords says what the
// job reports in those words; the window, or a test, is the screen.

#include "job/image_event.h"

#include <QString>

class JobScreen {
public:
    virtual ~JobScreen() = default;
    // Heading and ten empty data rows.
    virtual void vymaz_vypis() = 0;
    virtual qint64 pocet_radku() const = 0;   // heading included
    virtual void pridej_radek() = 0;
    virtual void nastav_bunku(qint64 radek, int sloupec, const QString& text) = 0;
    // Why the row's image failed, shown over its status.
    virtual void nastav_duvod(qint64 radek, const QString& duvod) = 0;
    // maximum < 0 keeps the maximum; maximum == 0 with pozice < 0 shows a busy bar.
    virtual void nastav_prubeh(qint64 maximum, qint64 pozice) = 0;
    virtual void nastav_info(const QString& text) = 0;    // byte counts
    virtual void nastav_info2(const QString& text) = 0;   // image counts
    // Modal boxes with their own captions.
    virtual void zprava_hotovo(const QString& text) = 0;   // "Zpráva", information
    virtual void zprava_chyba(const QString& text) = 0;    // "Chyba", error
    // The box that ends a job with copies of earlier pictures, offering
    // `saveCopies` (the button "Uložit i stejné"); by default the plain box.
    virtual void zprava_se_stejnymi(const QString& text, bool error, const QString& saveCopies)
    {
        (void)saveCopies;
        error ? zprava_chyba(text) : zprava_hotovo(text);
    }
};

class ScreenWords : public JobObserver {
public:
    explicit ScreenWords(JobScreen& screen) : m_screen(screen) {}

    void jobCleared() override;
    void jobStarted(const JobStart& s) override { m_count = s.count; }
    void imageChanged(const ImageEvent& e) override;
    void progressChanged(const JobProgress& p) override;
    void jobEnded(const JobOutcome& o) override;

private:
    JobScreen& m_screen;
    qint64 m_count = 0;
};
