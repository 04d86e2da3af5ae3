#pragma once
// The download job: start, stop and the sequencing of transfers, one after
// another or several at once. It sees the window, the fetchers and its timers
// only through the narrow interfaces below, so it runs without a window and
// its decisions can be tested without either.

#include "job/job_recorder.h"
#include "job/nastaveni.h"
#include "job/stav_stahovani.h"

#include <QString>

#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

// What the user typed, read when a job starts.
struct VstupyOkna {
    QString adresa1;
    QString adresa2;
    QString kam_ulozit;
    QString pocitat_obrazky_od;
    int delka_cisla = 1;
    QString nazev_souboru;
};

class JobView {
public:
    virtual ~JobView() = default;
    // Heading and ten empty data rows.
    virtual void vymaz_vypis() = 0;
    virtual qint64 pocet_radku() const = 0;   // heading included
    virtual void pridej_radek() = 0;
    virtual void nastav_bunku(qint64 radek, int sloupec, const QString& text) = 0;
    // Why the row's image failed, shown over its status.
    virtual void nastav_duvod(qint64 radek, const QString& duvod) = 0;
    virtual QString bunka(qint64 radek, int sloupec) const = 0;
    virtual void zamknout_vstupy(bool locked) = 0;
    // maximum < 0 keeps the maximum; maximum == 0 with pozice < 0 shows a busy bar.
    virtual void nastav_prubeh(qint64 maximum, qint64 pozice) = 0;
    virtual void nastav_info(const QString& text) = 0;    // byte counts
    virtual void nastav_info2(const QString& text) = 0;   // image counts
    // The modal dialog for an input error (caption "Error").
    virtual void chyba_vstupu(const QString& text) = 0;
    // Modal boxes with their own captions.
    virtual void zprava_hotovo(const QString& text) = 0;   // "Zpráva", information
    virtual void zprava_chyba(const QString& text) = 0;    // "Chyba", error
    // Loads the preview; returns the error text when the picture cannot be shown.
    virtual std::optional<QString> nahled_souboru(const QString& cesta) = 0;
    // A job has passed its checks and begins: what the user typed for it is worth keeping.
    virtual void uloha_zacala() {}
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

// What the server's last answer to a slot said beyond its body.
struct ReplyFacts {
    bool missing = false;   // 404, 410, a page in place of the picture, a placeholder
    bool copy = false;      // the same picture as an earlier number's
    QString etag;
    QString lastModified;
};

// "Stáhnout nové obrázky": the numbers of the series to fetch, each named
// with the counter it has in the series, and what the end says about them.
struct UpdateRun {
    std::vector<qint64> numbers;   // in the series' order
    size_t firstFresh = 0;         // numbers[firstFresh..] are past the last saved one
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
    // Of the slot's last transfer, read when it has ended.
    virtual ReplyFacts lastReply(int slot) const
    {
        (void)slot;
        return {};
    }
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
    // Where each image's end is told; none: nowhere.
    void setRecorder(JobRecorder* recorder) { m_recorder = recorder; }
    // The fetcher events of one slot. TotalSize -1: not known (yet).
    // False when the report cannot be shown (a zero total): the transfer then fails.
    bool HTTPGet1Progress(int slot, qint64 TotalSize, qint64 Readed);
    std::optional<QString> HTTPGet1DoneFile(int slot, const QString& FileName, qint64 FileSize);
    std::optional<QString> HTTPGet1Error(int slot, const QString& duvod = {});
    void HTTPGet1RetryWait(int slot, int attempt, int of);
    std::optional<QString> Timer1Timer();
    // The slot's pause before its next image has ended.
    std::optional<QString> konec_pauzy(int slot);
    // The pauses are random; a test fixes them.
    void nastav_nahodu(unsigned seed) { m_nahoda.seed(seed); }
    // The window is closing: every transfer ends, silently.
    void zrus_vse();

    const stav_stahovani_t& state() const { return stav; }
    // For a restart of the window's state (FormCreate).
    void reset();

    // The file this job saved (or found already there) for a listing row; nullopt otherwise.
    std::optional<QString> cesta_radku(qint64 radek) const;

private:
    struct Bezici {
        qint64 radek = 0;
        qint64 celkem = 0;    // last reported total, -1 unknown
        qint64 prijato = 0;
        bool ceka = false;    // waiting before a retry
        QString soubor;       // the target
        bool pauza = false;   // waiting before the transfer starts
    };
    struct Radek {            // a row prepared for its transfer
        qint64 radek = 0;
        qint64 cislo = 0;
        qint64 citac = 0;
    };

    std::optional<QString> spust_ulohu(const VstupyOkna& vstupy, const Nastaveni& nastaveni);
    bool parse_adresu(const QString& text, qint64& cislo, int& delka, std::optional<QString>& chyba);
    // Stop: every transfer ends now.
    void zastav();
    // The direction, count, counter and address parts of the series typed.
    std::optional<QString> nastav_serii(const VstupyOkna& v);
    // A job that passed its checks begins: its state afresh, the inputs locked.
    void zacni_ulohu(const VstupyOkna& v);
    std::optional<QString> zkontroluj(const VstupyOkna& v);
    QString adresa_radku(const Radek& r) const;
    QString jmeno_radku(const Radek& r) const;
    Radek radek_c(qint64 radek) const;
    // Fills in the next rows; skips those already in the folder when asked.
    void priprav_dalsi();
    std::optional<QString> spust_pripravene();
    Pozadavek pozadavek(const Radek& r) const;
    // One at a time: the images after row `radek` are asked for early.
    void pozadej_predem(int slot, qint64 radek);
    std::optional<QString> dokonceni(int slot);
    std::optional<QString> konec_ulohy();
    // Stop mode: the job ends at a failed image once those before it are in.
    std::optional<QString> konec_s_chybou();
    bool nic_nebezi() const;
    void zastav_vse(const QString& stav_radku);
    void zrus_predem();
    // Cancels the images after row `radek` and prepares none.
    void zastav_za(qint64 radek);
    // Cancels row `radek` and those after it, running, pausing or prepared.
    void zrus_od(qint64 radek, const QString& stav_radku);
    void ukaz_prubeh();
    int volny_slot() const;
    Bezici* bezici(int slot);
    // Starts the slot's pause before the row when one is due.
    bool zacni_pauzu(int slot, const Radek& r);
    bool pripona_z_typu() const { return m_kdekoli && m_kdekoli->pripona.isEmpty(); }
    bool soubezne() const { return m_nastaveni.parallel > 1; }
    void zaznamenej(const Radek& r, ImageState state, const QString& soubor, qint64 velikost,
                    const ReplyFacts& odpoved, const QString& duvod = {});
    void zaznam_konec();
    QString souhrn_aktualizace() const;

    JobView& view;
    JobFetcher& fetcher;
    JobTimers& timers;
    stav_stahovani_t stav;

    // The running job.
    Nastaveni m_nastaveni;
    QString m_slozka;             // the folder this job was started with
    QString m_prvni_adresa;       // fetched as typed
    int m_sirka = 1;              // the counter width, as typed at the start
    qint64 m_citac0 = 0;
    std::optional<SerieKdekoli> m_kdekoli;
    qint64 m_dalsi = 1;           // the next row to prepare
    std::vector<Radek> m_pripravene;
    std::vector<std::optional<Bezici>> m_sloty;
    qint64 m_hotovo = 0;          // rows finished, saved or not
    qint64 m_ulozeno = 0;
    qint64 m_selhalo = 0;
    qint64 m_kopie = 0;                  // failed as the same picture as an earlier number's
    qint64 m_prijato_hotovych = 0;
    struct Selhani {
        qint64 radek = 0;
        QString duvod;
    };
    std::vector<Selhani> m_selhani;      // failed rows, in the order they failed
    qint64 m_predem_do = 0;              // the last row asked for early
    std::optional<Selhani> m_konci;      // stop mode: the failure that ends the job
    std::unordered_map<qint64, QString> m_ulozene;   // row -> saved file
    struct PauzaSlotu {
        bool pouzit = false;   // the slot has started an image in this job
        bool hotova = false;   // its pause has ended; the next image goes at once
        Radek radek;           // the row waiting for it
    };
    std::vector<PauzaSlotu> m_pauzy;
    std::mt19937 m_nahoda{std::random_device{}()};
    JobRecorder* m_recorder = nullptr;
    std::optional<UpdateRun> m_aktualizace;   // a job of "Stáhnout nové obrázky"
};
