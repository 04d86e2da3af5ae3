#pragma once
// The program's only window: its controls, menus and handlers. The job's
// decisions live in DownloadJob; this class binds them to the controls.

#include "history/history_access.h"
#include "history/series_lock.h"
#include "job/download_job.h"
#include "words/job_screen.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class NahledWidget;
class NahledyOkno;
class PostedTimer;
class PrubehWidget;
class SipkyWidget;
class THTTPGet;
class VypisModel;
class JobRunner;
class HledaniPosledniho;
namespace desktop {
enum class OpenFailure;
}
class SeriesUpdate;
struct CheckedFile;
struct EndSearchOutcome;
struct KontrolaOkna;

class TForm1 : public QMainWindow, private JobView, private JobScreen, private JobTimers {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as the program's vocabulary.
    QLabel* adresa1_popis;
    QLineEdit* adresa1;
    QLabel* adresa2_popis;
    QLineEdit* adresa2;
    QLabel* kam_ulozit_popis;
    QLineEdit* kam_ulozit;
    QPushButton* vybrat_misto_tlacitko;
    QLabel* nazev_souboru_popis;
    QLineEdit* nazev_souboru;
    QLabel* delka_cisla_popis;
    QLineEdit* delka_cisla;
    SipkyWidget* delka_cisla_sipky;
    QLabel* pocitat_obrazky_od_popis;
    QLineEdit* pocitat_obrazky_od;
    QPushButton* stahnout_obrazky;
    QLabel* nahled_popis;
    NahledWidget* nahled;
    QLabel* prubeh_stahovani_popis;
    PrubehWidget* prubeh_stahovani;
    QLabel* prubeh_stahovani_info2;
    QLabel* prubeh_stahovani_info;
    QTableView* vypis;
    VypisModel* vypis_data;
    THTTPGet* HTTPGet1;
    PostedTimer* Timer1;
    QMenu* PopupMenu1;
    QAction* Otevrit1;
    QAction* Kopirovat1;
    QAction* NajitPosledni1;
    QAction* StahnoutNove1;
    QAction* HistorieSerii1;
    QAction* ZkontrolovatSlozku1;
    QAction* NahledySerie1;
    QAction* StahnoutPoskozene1;   // in the listing's menu
    QAction* Nastaveni1;
    QAction* Ukoncit1;
    QAction* Navod1;
    QAction* Oaplikaci1;
    // The folder chooser's initial folder.
    QString vybrat_misto;

    // The listing as the user sees it: row 0 is the heading.
    QString vypis_cell(int radek, int sloupec) const;
    int vypis_rows() const;
    int vypis_row() const;   // the current row, 0 when none
    void set_vypis_row(int radek);

    const stav_stahovani_t& stav_stahovani() const;

    // Handlers, each run through the application's error box.
    void FormCreate();
    void adresa1Change();
    void adresa2Change();
    void kam_ulozitChange();
    void nazev_souboruChange();
    void delka_cislaChange();
    void pocitat_obrazky_odChange();
    void vybrat_misto_tlacitkoClick();
    void stahnout_obrazkyClick();
    void Timer1Timer();
    void NajitPosledni1Click();
    void StahnoutNove1Click();
    void HistorieSerii1Click();
    void ZkontrolovatSlozku1Click();
    void NahledySerie1Click();
    void StahnoutPoskozene1Click();
    void Nastaveni1Click();
    void Ukoncit1Click();
    void Navod1Click();
    void Oaplikaci1Click();
    void vypisClick();
    void vypisDblClick();
    void Otevrit1Click();
    void nahledClick();
    void Kopirovat1Click();
    void vypisMouseDown(Qt::MouseButton button, QPoint pos);
    void FormKeyPress(QChar key);

    // Replaces the preview's picture by the file's; returns the error text.
    std::optional<QString> nahraj_nahled(const QString& cesta);

    static QString default_folder();

    // "Náhledy série": made with the window, shown from the menu.
    NahledyOkno* nahledy() const { return m_nahledy; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    // The listing of images, below the progress bar.
    void createListing(QWidget* plocha);
    void createMenus();
    void bindEvents();
    // The listing's heading and the area around its cells.
    void bindListingEdges();
    // Runs a handler; an error it raises is shown once, in the error box.
    void run(const std::function<void()>& handler);
    void show_error(const std::optional<QString>& error);
    void open_row(int radek);
    // The box of an image the desktop could not open (pixlovec_f_open.cpp).
    void imageNotOpened(const QString& cesta, desktop::OpenFailure why);
    void openFolder(const QString& slozka);
    // The window of thumbnails (pixlovec_f_nahledy.cpp).
    void createNahledy();
    // A job of exactly these numbers of the series the thumbnails show.
    void stahni_znovu(const std::vector<qint64>& cisla);
    // The numbers the user moved to the trash, for the history.
    void zapis_vyhozene(const std::vector<qint64>& cisla);
    // The keyboard (pixlovec_f_keys.cpp).
    void bindKeys();
    void startFromField();
    void showRowMenu();
    // Asks whether to end while a job runs (pixlovec_f_close.cpp).
    bool confirmClose();
    bool searching() const;
    // Shows what the job has changed since the last frame.
    void obnov_zobrazeni();
    void naplanuj_obnovu();
    bool downloaded_row(int radek) const;
    // The search for the series' end (pixlovec_f_hledani.cpp).
    void zastav_hledani();
    void konec_hledani(const QString& info2);
    void konec_hledani(const EndSearchOutcome& o);
    // The history of series (pixlovec_f_nove.cpp); none when it is turned off.
    JobObserver* zapis_historie(const Nastaveni& n);
    // The next job is told to the history, when it is on, and to the window.
    void observeJob(const Nastaveni& n);
    SeriesHistory* historie(const Nastaveni& n);
    // Stops an update's search; false when none runs.
    bool zastav_aktualizaci();
    // "Smazat historii": every series forgotten, their files kept.
    void smaz_historii();
    // The check of a folder (pixlovec_f_kontrola.cpp). Stops a running
    // check; false when none runs.
    bool zastav_kontrolu();
    bool kontroluje() const;
    void zacni_kontrolu(std::vector<CheckedFile> soubory);
    void konec_kontroly();
    // A job that fetched damaged files again has ended: they are checked.
    void po_uloze(bool locked);
    // The job's own "done" box is left out when the check's box follows.
    bool opravuje() const;
    // The file of a listing row: the job's, or the check's when the listing shows a check.
    std::optional<QString> cesta_radku(int radek) const;

    // What a job starts with: the fields, and the settings in force.
    VstupyOkna vstupy() const;
    // The fields set to `v`, as a series of the history names them.
    void vypln_vstupy(const VstupyOkna& v);
    Nastaveni nastaveni() const;

    // JobView
    void zamknout_vstupy(bool locked) override;
    void chyba_vstupu(const QString& text) override;
    std::optional<QString> nahled_souboru(const QString& cesta) override;
    void uloha_zacala() override;
    QString slozka_nelze(int err, const QString& slozka) override;

    // JobScreen
    void vymaz_vypis() override;
    qint64 pocet_radku() const override;
    void pridej_radek() override;
    void nastav_bunku(qint64 radek, int sloupec, const QString& text) override;
    void nastav_duvod(qint64 radek, const QString& duvod) override;
    void nastav_prubeh(qint64 maximum, qint64 pozice) override;
    void nastav_info(const QString& text) override;
    void nastav_info2(const QString& text) override;
    void zprava_hotovo(const QString& text) override;
    void zprava_chyba(const QString& text) override;
    void zprava_se_stejnymi(const QString& text, bool error, const QString& saveCopies) override;

    // JobTimers: Timer1, and a slot's pause before its next image.
    void spust_casovac() override;
    void pauza_slotu(int slot, int ms) override;

    std::unique_ptr<JobRunner> m_runner;
    DownloadJob* m_job = nullptr;   // the runner's
    ScreenWords m_slova{*this};     // what the job reports, in the window's words
    std::unique_ptr<HledaniPosledniho> m_hledani;
    std::unique_ptr<SeriesUpdate> m_aktualizace;
    HistoryAccess m_historie{this, [this](const QString& text) { zprava_chyba(text); },
                             HistoryRecorder::kWhenJobEnds};
    std::unique_ptr<KontrolaOkna> m_kontrola;
    // The series the running job or update fetches, held against every
    // other process; let go as the inputs unlock.
    std::unique_ptr<SeriesLock> m_zamek_serie;
    // Takes the lock of the series the fields name; false, with a box, when
    // another process holds it.
    bool zamkni_serii();
    bool zamkni_serii(const VstupyOkna& v);
    NahledyOkno* m_nahledy = nullptr;
    bool m_centered = false;
    // What the job wants shown, applied to the widgets once a frame.
    struct Zobrazeni {
        QString info;
        QString info2;
        qint64 maximum = 100;
        qint64 pozice = 0;
        bool neurcity = false;   // the total is not known
    } m_zobrazeni;
    QTimer* m_obnova = nullptr;
    bool m_vlastni_vyber = false;   // the selection is being moved by vypisMouseDown
    QString m_nahled_cesta;         // the file the preview shows
    std::vector<QTimer*> m_pauzy;   // a slot's pause before its next image
    QElapsedTimer m_startedAt;      // when the running job was started
};
