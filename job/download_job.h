#pragma once
// The download job: start, stop and the sequencing of transfers, one after
// another or several at once. It sees the window, the fetchers and its timers
// only through the narrow interfaces below, so it runs without a window and
// its decisions can be tested without either.

#include "job/folders.h"
#include "job/image_event.h"
#include "job/job_plan.h"
#include "job/job_tally.h"
#include "job/nastaveni.h"
#include "job/stav_stahovani.h"
#include "job/vstupy.h"

#include <QString>

#include <optional>
#include <random>
#include <set>
#include <variant>
#include <vector>

// What a job asks of its front end beyond what it tells its observers.
class JobView {
public:
    virtual ~JobView() = default;
    virtual void zamknout_vstupy(bool locked) = 0;
    // The modal dialog for an input error (caption "Error").
    virtual void chyba_vstupu(const QString& text) = 0;
    // Loads the preview; returns the error text when the picture cannot be shown.
    virtual std::optional<QString> nahled_souboru(const QString& cesta) = 0;
    // A job has passed its checks and begins: what the user typed for it is worth keeping.
    virtual void uloha_zacala() {}
    // The words for a folder that cannot be made (`err` the system's error
    // number), for the default error box; the job has none of its own.
    virtual QString slozka_nelze(int err, const QString& slozka) { return text_systemove_chyby(err, slozka); }
    // Every missing level of the folder is made, as mkdir -p does; the window
    // makes the last one only.
    virtual bool cela_cesta() const { return false; }
};

// What the job waits on between its steps: the window's Timer1 and its
// pauses, or a front end's own (job/job_timers.h).
class JobTimers {
public:
    virtual ~JobTimers() = default;
    // DownloadJob::Timer1Timer() once the events queued now have run.
    virtual void spust_casovac() = 0;
    // A one-shot timer of the slot: DownloadJob::konec_pauzy(slot) after `ms`;
    // ms < 0 stops it.
    virtual void pauza_slotu(int slot, int ms) = 0;
};

// One transfer the job asks for.
struct Pozadavek {
    QString url;
    QString soubor;              // the target; without extension when pripona_z_typu
    QString referer;             // empty: none
    bool pripona_z_typu = false; // the reply's Content-Type names the extension
    qint64 misto = 0;            // its place in the series: the listing row
    qint64 cislo = -1;           // its serial number in the address
};

// "Stáhnout nové obrázky": the numbers of the series to fetch, each named
// with the counter it has in the series, and what the end says about them.
struct UpdateRun {
    std::vector<qint64> numbers;   // in the series' order
    size_t firstFresh = 0;         // numbers[firstFresh..] are past the last saved one
    std::set<qint64> refetched;    // saved once, their file gone: fetched again when asked
    bool historyUnread = false;    // the history could not be read: the folder alone said what was saved
    qint64 deletedSkipped = 0;
    int numberWidth = 0;           // the number's fixed width in the address, 0 none
};

class JobFetcher {
public:
    virtual ~JobFetcher() = default;
    // Starts a transfer in a free slot (0 .. parallel-1); may throw when none can start.
    virtual void spust(int slot, const Pozadavek& p) = 0;
    // Asks for an image of the slot early, after those asked for before:
    // it starts once the one before it is about to end, and spust() with the
    // same request takes it over, in the order asked. Every one goes,
    // unreported, with zrus() or a spust() of anything else.
    virtual void predem(int slot, const Pozadavek& p)
    {
        (void)slot;
        (void)p;
    }
    // Ends the slot's transfer at once: its temporary file goes, and no event follows.
    virtual void zrus(int slot) = 0;
    // Removes temporary files that ended programs left in the folder.
    virtual void uklid(const QString& slozka) = 0;
    // Prepares the job's transfers with its settings (the retries among them)
    // before the first one; the reason in Czech when they cannot start.
    virtual std::optional<QString> zacni(const Nastaveni&) { return std::nullopt; }
};

class DownloadJob {
public:
    DownloadJob(JobView& view, JobFetcher& fetcher, JobTimers& timers);

    // Each returns the text for the default error box, if any.
    std::optional<QString> adresa1Change(const QString& text);
    std::optional<QString> adresa2Change(const QString& text);
    void nazev_souboruChange(const QString& text) { stav.nazev = text; }
    // Starts a job with what was typed and the settings in force, or stops
    // the running one.
    std::optional<QString> stahnout_obrazkyClick(const VstupyOkna& vstupy, const Nastaveni& nastaveni);
    // Starts a job that fetches only the given numbers of the series the
    // fields name, each under the name its place in the series gives it.
    std::optional<QString> stahnout_nove(const VstupyOkna& vstupy, const Nastaveni& nastaveni, UpdateRun run);
    // Who is told what the jobs do, from the next one on, in this order:
    // the history before the screen, whose boxes wait for the user.
    void setObservers(std::vector<JobObserver*> observers) { m_observers = std::move(observers); }
    // The fetcher events of one slot. TotalSize -1: not known (yet).
    // False when the report cannot be shown (a zero total): the transfer then fails.
    bool HTTPGet1Progress(int slot, qint64 TotalSize, qint64 Readed);
    std::optional<QString> HTTPGet1DoneFile(int slot, const QString& FileName, qint64 FileSize,
                                            const ReplyFacts& reply = {});
    std::optional<QString> HTTPGet1Error(int slot, const FailureReason& why = {}, const ReplyFacts& reply = {});
    void HTTPGet1RetryWait(int slot, int attempt, int of);
    std::optional<QString> Timer1Timer();
    // The slot's pause before its next image has ended.
    std::optional<QString> konec_pauzy(int slot);
    // The pauses are random; a test fixes them.
    void nastav_nahodu(unsigned seed) { m_pauzy.nahoda.seed(seed); }
    // The window is closing: every transfer ends, silently.
    void zrus_vse();

    const stav_stahovani_t& state() const { return stav; }
    // For a restart of the window's state (FormCreate).
    void reset();

    // "Uložit i stejné": the copies of earlier pictures the last job did not
    // save, saved now under their own names from the earlier files. Returns
    // how many were saved.
    qint64 uloz_stejne();
    // The copies the last job did not save.
    qint64 pocet_stejnych() const { return qint64(m_vysledky.copies().size()); }

    // The file this job saved (or found already there) for a listing row; nullopt otherwise.
    std::optional<QString> cesta_radku(qint64 radek) const { return m_vysledky.fileOf(radek); }

private:
    struct Bezici {
        JobRow radek;
        qint64 celkem = 0;    // last reported total, -1 unknown
        qint64 prijato = 0;
        bool ceka = false;    // waiting before a retry
        QString soubor;       // the target
        bool pauza = false;   // waiting before the transfer starts
        bool byl_tam = false; // a file of its name was there before the job fetched it
    };
    // Each slot waits before each of its images but its first.
    struct Pauzy {
        struct Slot {
            bool pouzit = false;   // the slot has started an image in this job
            bool hotova = false;   // its pause has ended; the next image goes at once
            JobRow radek;          // the row waiting for it
        };
        std::vector<Slot> sloty;
        std::mt19937 nahoda{std::random_device{}()};
    };
    struct Selhani {
        qint64 radek = 0;
        QString jmeno;   // the file name it was to have
        FailureReason duvod;
    };

    std::optional<QString> spust_ulohu(const VstupyOkna& vstupy, const Nastaveni& nastaveni,
                                       std::optional<UpdateRun> run);
    bool parse_adresu(const QString& text, qint64& cislo, int& delka, std::optional<QString>& chyba);
    // Stop: every transfer ends now.
    void zastav();
    // The series typed: its direction, count, counter, addresses and names.
    std::optional<QString> nastav_serii(const VstupyOkna& v, std::optional<UpdateRun> run,
                                        std::optional<SerieKdekoli> kdekoli);
    // A job that passed its checks begins: its state afresh, the inputs locked.
    void zacni_ulohu(const VstupyOkna& v);
    // The series the two addresses name, or why they name none.
    std::variant<std::optional<SerieKdekoli>, QString> zkontroluj(const VstupyOkna& v) const;
    // Fills in the next rows; skips those already in the folder when asked.
    void priprav_dalsi();
    bool uz_je_tam(const JobRow& r);
    std::optional<QString> spust_pripravene();
    std::optional<QString> spust(int slot, const JobRow& r);
    Pozadavek pozadavek(const JobRow& r) const;
    // One at a time: the images after row `radek` are asked for early.
    void pozadej_predem(int slot, qint64 radek);
    std::optional<QString> dokonceni();
    std::optional<QString> konec_ulohy();
    // Stop mode: the job ends at a failed image once those before it are in.
    std::optional<QString> konec_s_chybou();
    void konec(JobOutcome::End end);
    bool nic_nebezi() const;
    void zastav_vse();
    void zrus_predem();
    // Cancels the images after row `radek` and prepares none.
    void zastav_za(qint64 radek);
    // Cancels row `radek` and those after it, running, pausing or prepared.
    void zrus_od(qint64 radek);
    int volny_slot() const;
    Bezici* bezici(int slot);
    // Starts the slot's pause before the row when one is due.
    bool zacni_pauzu(int slot, const JobRow& r);
    bool soubezne() const { return m_nastaveni.parallel > 1; }
    // The observers are told.
    void oznam(const ImageEvent& e);
    ImageEvent udalost(const JobRow& r, ImageStatus status) const;
    // Of a slot's image, whose target is known already.
    static ImageEvent udalost(const Bezici& b, ImageStatus status);
    // The observers are told how far the job is; `bezi`: a transfer has just reported.
    void ukaz_prubeh(bool bezi);
    UpdateOutcome souhrn_aktualizace() const;
    // A run of two or more rows with one body that reaches the job's last
    // row is the host's placeholder: each becomes one, the files saved for
    // them removed (not those that took an older file's place).
    void zastupne_na_konci();

    JobView& view;
    JobFetcher& fetcher;
    JobTimers& timers;
    stav_stahovani_t stav;

    // The running job.
    Nastaveni m_nastaveni;
    JobPlan m_plan;
    std::optional<UpdateRun> m_aktualizace;   // a job of "Stáhnout nové obrázky"
    std::vector<qint64> m_selhala;            // its numbers that failed, in the order they ended
    qint64 m_mezery = 0;                      // its numbers the server does not have
    qint64 m_dalsi = 1;                       // the next row to prepare
    std::vector<JobRow> m_pripravene;
    std::vector<std::optional<Bezici>> m_sloty;
    qint64 m_predem_do = 0;                   // the last row asked for early
    std::optional<Selhani> m_konci;           // stop mode: the failure that ends the job
    Pauzy m_pauzy;
    JobTally m_vysledky;
    std::vector<JobObserver*> m_observers;
};
