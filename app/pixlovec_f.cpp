/*
 * Runs the main window: it passes what is typed to the job, starts and stops the job through
 * JobRunner, and shows previews, messages and the listing's rows. The window hands itself to the
 * runner as its JobView and JobTimers, so control also comes back from the runner into methods
 * here. The fields are the source of the inputs: code that sets a field fires the same change
 * handlers as typing does. Handlers go through run(), which turns an exception into a message. The
 * lock of a series is taken before a job starts and let go once none runs.
 */
#include "app/pixlovec_f.h"

#include "app/desktop.h"
#include "net/job_runner.h"
#include "net/hledani_posledniho.h"
#include "history/history_recorder.h"
#include "history/series_history.h"
#include "update/series_update.h"
#include "words/update_summary.h"
#include "app/digit_filter.h"
#include "app/frame_pacer.h"
#include "app/message_box.h"
#include "app/pixlovec_f_kontrola.h"
#include "app/nahled_widget.h"
#include "app/posted_timer.h"
#include "app/preview_load.h"
#include "app/prubeh_widget.h"
#include "app/sipky_widget.h"
#include "app/vypis_model.h"

#include "net/http_get.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <stdexcept>
#include <unistd.h>

namespace {

// A line that starts with blanks continues the step above it; Navod1Click() joins the lines with
// carriage returns into one message.
const QStringList kNavod = {
    QStringLiteral("1) Zkopíruj si adresu obrázku do schránky."),
    QStringLiteral("2) Vlož ji na příslušné místo."),
    QStringLiteral("3) To stejné udělej s adresou posledního obrázku."),
    QStringLiteral("4) Vyber umístění pro obrázky, kam se mají uložit."),
    QStringLiteral("5) Nastav velikost pořad. čísla pro obrázky. Pro obrazek001.jpg nastav 3,"),
    QStringLiteral("     jestliže zadáš menší číslo (např. 3) než kolik je obrázků (např. 1000),"),
    QStringLiteral("     tak u obrázků s vyšším číslem bude cifra delší (obrazek999.jpg,obrazek1000.jpg)."),
    QStringLiteral("6) Nastav, od kterého čísla chceš obrázky ukládat do počítače."),
    QStringLiteral("7) Pokud jsi vše udělal správně, tak by se po stisku tlačítka"),
    QStringLiteral("     měli obrázky začít stahovat."),
};

// The window shows a running job 30 times a second: painting the listing
// costs more than the rows it shows, and labels that change thousands of
// times a second look no different at 60.
constexpr int kFrameMs = 33;

// A habitual double click on the button would stop the job it has just
// started: a second press this soon after Start is taken as part of it.
constexpr int kSecondPressMs = 400;

} // namespace

// The order matters: the runner needs the controls, and m_job has to be set before FormCreate(),
// whose setText() calls already fire the change handlers that use it.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pixlovec"));
    // Czech number forms in every field, whatever the process's locale (C on
    // many machines). The listing groups its digits itself.
    setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    createControls();
    createMenus();
    createNahledy();
    m_runner = std::make_unique<JobRunner>(
        static_cast<JobView&>(*this), [this](const QString& text) { message_box::showError(this, text); }, HTTPGet1,
        static_cast<JobTimers&>(*this), this);
    m_job = &m_runner->job();
    m_obnova = new QTimer(this);
    // One start gives one refresh, 33 ms later; the timer has to be started again for the next.
    m_obnova->setSingleShot(true);
    m_obnova->setInterval(kFrameMs);
    connect(m_obnova, &QTimer::timeout, this, [this] { obnov_zobrazeni(); });
    bindEvents();
    bindKeys();
    new FramePacer(this, kFrameMs);
    run([this] { FormCreate(); });
    // From here on the window takes the size its layout asks for and cannot be dragged to another.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The history is opened while the user fills in the fields, not when the
    // first job starts.
    QTimer::singleShot(0, this, [this] { zapis_historie(nastaveni()); });
}

TForm1::~TForm1()
{
    // FormDestroy: a file still being received exists only under its temporary
    // name, which the fetcher removes as it is destroyed; the target is never
    // touched, so an older file of that name survives.
    Timer1->stop();
    // The timer is stopped first, so that no tick reaches the runner once its transfers are
    // cancelled.
    m_runner->cancelAll();
}

void TForm1::bindEvents()
{
    connect(adresa1, &QLineEdit::textChanged, this, [this] { run([this] { adresa1Change(); }); });
    connect(adresa2, &QLineEdit::textChanged, this, [this] { run([this] { adresa2Change(); }); });
    connect(kam_ulozit, &QLineEdit::textChanged, this, [this] { run([this] { kam_ulozitChange(); }); });
    connect(nazev_souboru, &QLineEdit::textChanged, this, [this] { run([this] { nazev_souboruChange(); }); });
    connect(delka_cisla, &QLineEdit::textChanged, this, [this] { run([this] { delka_cislaChange(); }); });
    connect(pocitat_obrazky_od, &QLineEdit::textChanged, this, [this] { run([this] { pocitat_obrazky_odChange(); }); });
    // The arrows write only to the field, and the field's change handler sets their position in
    // turn, so the two agree whichever of them the user moved.
    connect(delka_cisla_sipky, &SipkyWidget::moved, this,
            [this](int position) { delka_cisla->setText(QString::number(position)); });
    auto* filtr = new DigitFilter(this);
    delka_cisla->installEventFilter(filtr);
    pocitat_obrazky_od->installEventFilter(filtr);
    connect(vybrat_misto_tlacitko, &QPushButton::clicked, this, [this] { run([this] { vybrat_misto_tlacitkoClick(); }); });
    connect(stahnout_obrazky, &QPushButton::clicked, this, [this] { run([this] { stahnout_obrazkyClick(); }); });
    connect(Timer1, &PostedTimer::timeout, this, [this] { run([this] { Timer1Timer(); }); });
    connect(Ukoncit1, &QAction::triggered, this, [this] { run([this] { Ukoncit1Click(); }); });
    connect(Navod1, &QAction::triggered, this, [this] { run([this] { Navod1Click(); }); });
    connect(Oaplikaci1, &QAction::triggered, this, [this] { run([this] { Oaplikaci1Click(); }); });
    connect(Otevrit1, &QAction::triggered, this, [this] { run([this] { Otevrit1Click(); }); });
    connect(Kopirovat1, &QAction::triggered, this, [this] { run([this] { Kopirovat1Click(); }); });
    connect(nahled, &NahledWidget::clicked, this, [this] { run([this] { nahledClick(); }); });

    // A left click chooses its row when the button is released; the keyboard
    // chooses as it moves the selection.
    connect(vypis, &QTableView::clicked, this, [this] { run([this] { vypisClick(); }); });
    connect(vypis->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // During a press of the left button the current row has already moved, but clicked reports
        // it on release; without this test vypisClick() would run twice for one click. While
        // m_vlastni_vyber is set, a change of row is not taken as the user's choice.
        if (!m_vlastni_vyber && !(QApplication::mouseButtons() & Qt::LeftButton))
            run([this] { vypisClick(); });
    });
    connect(vypis, &QTableView::doubleClicked, this, [this] { run([this] { vypisDblClick(); }); });
    // A table view gets its mouse events on its viewport, so a filter on the view itself would not
    // see the presses.
    vypis->viewport()->installEventFilter(this);

}

// An exception must not travel out of a slot into Qt's event loop, so it ends here as a message.
// Only what derives from std::exception is caught, and its text is read as UTF-8.
void TForm1::run(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        message_box::showError(this, QString::fromUtf8(e.what()));
    }
}

// The job hands back a refused address as a text instead of throwing; no text means that it was
// taken, and nothing is shown.
void TForm1::show_error(const std::optional<QString>& error)
{
    if (error)
        message_box::showError(this, *error);
}

// The program's own folder if it is writable, else the user's pictures, else the home folder, with
// a slash at the end in each case. A program in /usr/bin thus offers the pictures folder.
QString TForm1::default_folder()
{
    const QString own = QCoreApplication::applicationDirPath();
    // An installed program's folder is no place for pictures, even for root,
    // who could write there.
    const bool installed = own.startsWith(QLatin1String("/usr/")) || own.startsWith(QLatin1String("/opt/"));
    if (!installed && ::access(QFile::encodeName(own).constData(), W_OK) == 0)
        return own + QLatin1Char('/');
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return (pictures.isEmpty() ? QDir::homePath() : pictures) + QLatin1Char('/');
}

// The job is reset before the fields are filled, because filling them already passes values to it
// through the change handlers.
void TForm1::FormCreate()
{
    m_job->reset();
    vypis_data->setHeadings({QStringLiteral("Název obrázku"), QStringLiteral("Stav"),
                             QStringLiteral("Velikost (v bajtech)"), QStringLiteral("Staženo (%)")});
    set_vypis_row(1);
    kam_ulozit->setText(default_folder());
    // What the last job was started with; a folder that is gone since is not offered.
    const PosledniVstupy posledni = nacti_posledni_vstupy(QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")));
    if (!posledni.kam_ulozit.isEmpty() && QFileInfo(posledni.kam_ulozit).isDir())
        kam_ulozit->setText(posledni.kam_ulozit);
    nazev_souboru->setText(posledni.nazev_souboru);
    delka_cisla->setText(QString::number(posledni.delka_cisla));
    // Put into a field that holds a number, an empty text would be turned into 0 by
    // pocitat_obrazky_odChange(); skipping it leaves the field as it was created.
    if (!posledni.pocitat_obrazky_od.isEmpty())
        pocitat_obrazky_od->setText(posledni.pocitat_obrazky_od);
}

// Starts the clock that stahnout_obrazkyClick() measures a second press against, and stores the
// inputs that FormCreate() offers next time. The two addresses are not among them.
void TForm1::uloha_zacala()
{
    m_startedAt.start();
    QSettings ulozene(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
    uloz_posledni_vstupy(ulozene, {kam_ulozit->text(), nazev_souboru->text(), delka_cisla->text().toInt(),
                                   pocitat_obrazky_od->text()});
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centred on the first showing only, so a window hidden and shown again stays where the user
    // has moved it.
    if (!m_centered) {
        m_centered = true;
        if (QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            // In an area of 1920 by 1040 at 0,0 a window of 600 by 400 goes to 959-299 and
            // 519-199, that is 660,320.
            move(area.center() - rect().center());
        }
    }
}

const stav_stahovani_t& TForm1::stav_stahovani() const
{
    return m_job->state();
}

// --- fields -------------------------------------------------------------

void TForm1::adresa1Change()
{
    show_error(m_job->adresa1Change(adresa1->text()));
}

void TForm1::adresa2Change()
{
    show_error(m_job->adresa2Change(adresa2->text()));
}

void TForm1::kam_ulozitChange()
{
    // Keeps the folder that the chooser opens in equal to what the field says, also when it is
    // typed by hand.
    vybrat_misto = kam_ulozit->text();
}

void TForm1::nazev_souboruChange()
{
    m_job->nazev_souboruChange(nazev_souboru->text());
}

// Corrects the text and leaves the arrows to the call that finds nothing to correct: "a3" becomes
// "1", setText() comes back here, and that inner call moves the arrows. The empty text has to be
// replaced first, because front() needs a character.
void TForm1::delka_cislaChange()
{
    QString t = delka_cisla->text();
    if (t.isEmpty())
        t = QStringLiteral("1");
    if (t == QLatin1String("0"))
        t = QStringLiteral("1");
    if (!(t.front() >= QLatin1Char('0') && t.front() <= QLatin1Char('9')))
        t = QStringLiteral("1");
    if (t != delka_cisla->text())
        delka_cisla->setText(t);   // runs this handler again, now with a digit
    else
        delka_cisla_sipky->setPosition(t.toInt());
}

// One character that is not a digit costs the whole text: "12a" becomes "0", not "12". Leading
// zeros stay, so "007" is kept. The corrected text fires this handler again, which then finds
// nothing to change.
void TForm1::pocitat_obrazky_odChange()
{
    QString t = pocitat_obrazky_od->text();
    if (t.isEmpty())
        t = QStringLiteral("0");
    for (QChar c : t) {
        // Compared with 0 to 9 directly, since QChar::isDigit() would also accept the digits of
        // other scripts.
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            t = QStringLiteral("0");
            break;
        }
    }
    if (t != pocitat_obrazky_od->text())
        pocitat_obrazky_od->setText(t);
}

void TForm1::vybrat_misto_tlacitkoClick()
{
    const QString chosen =
        desktop::chooseFolder(this, QStringLiteral("Vyberte složku pro uložení obrázků:"), vybrat_misto);
    // A cancelled choice comes back empty and changes nothing.
    if (!chosen.isEmpty()) {
        vybrat_misto = chosen;
        kam_ulozit->setText(chosen);
    }
}

// --- job ----------------------------------------------------------------

void TForm1::stahnout_obrazkyClick()
{
    // One button serves whatever is going on: a search is stopped first, then an update or a
    // check, and such a press does nothing more. Only when none of them ran does it concern the
    // job.
    if (searching())
        return zastav_hledani();
    if (zastav_aktualizaci() || zastav_kontrolu())
        return;
    // A press 250 ms after the start is dropped, one after 600 ms goes on to the runner. The clock
    // is asked only once it has been started, as elapsed() means nothing before that.
    if (m_job->state().stahovani_bezi && m_startedAt.isValid() && m_startedAt.elapsed() < kSecondPressMs)
        return;
    const Nastaveni n = nastaveni();
    // The lock and the observers belong to a new job only; a press during a running one goes
    // straight to the runner, with the lock already held. If another process holds the series,
    // nothing is started.
    if (!m_job->state().stahovani_bezi) {
        if (!zamkni_serii())
            return;
        observeJob(n);
    }
    m_runner->start(vstupy(), n);
    // Judged by the job's state after the call, so the lock is let go both when a start was
    // refused and when the press ended the job. Kept, it would leave the series locked with no job
    // running.
    if (!m_job->state().stahovani_bezi)
        m_zamek_serie.reset();
}

bool TForm1::zamkni_serii()
{
    return zamkni_serii(vstupy());
}

// Either the lock or the process that holds the series comes back. A held one is reported with its
// process number and m_zamek_serie stays as it was; otherwise the new lock moves into it,
// replacing any lock there, and lasts until it is reset.
bool TForm1::zamkni_serii(const VstupyOkna& v)
{
    auto taken = takeSeriesLock(v);
    if (const auto* held = std::get_if<SeriesLock::Held>(&taken)) {
        zprava_chyba(seriesBusyText(held->pid));
        return false;
    }
    m_zamek_serie = std::get<std::unique_ptr<SeriesLock>>(std::move(taken));
    return true;
}

void TForm1::Timer1Timer()
{
    // Stopped before the tick, not after it: a tick that asks for another through spust_casovac()
    // would otherwise have its restart undone.
    Timer1->stop();
    m_runner->tick();
}

Nastaveni TForm1::nastaveni() const
{
    // Read from the store at each call, so a changed setting holds from the next start without
    // reopening the window.
    return nacti_nastaveni(QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")));
}

VstupyOkna TForm1::vstupy() const
{
    // The values are matched by position, so their order has to follow the members of VstupyOkna.
    // A length that is not a number is passed on as 0.
    return {adresa1->text(), adresa2->text(), kam_ulozit->text(), pocitat_obrazky_od->text(),
            delka_cisla->text().toInt(), nazev_souboru->text()};
}

// The reverse of vstupy(). Each text that differs fires its change handler, so the addresses reach
// the job as if typed, and a refused one shows its message.
void TForm1::vypln_vstupy(const VstupyOkna& v)
{
    adresa1->setText(v.adresa1);
    adresa2->setText(v.adresa2);
    kam_ulozit->setText(v.kam_ulozit);
    nazev_souboru->setText(v.nazev_souboru);
    delka_cisla->setText(QString::number(v.delka_cisla));
    pocitat_obrazky_od->setText(v.pocitat_obrazky_od);
}

void TForm1::spust_casovac()
{
    Timer1->start();
}

std::optional<QString> TForm1::nahled_souboru(const QString& cesta)
{
    return nahraj_nahled(cesta);
}

// Returns the error, or nothing once the picture is shown. Only a text beginning with "JPEG error"
// empties the preview; after other errors the picture before stays. m_nahled_cesta changes on
// success alone.
std::optional<QString> TForm1::nahraj_nahled(const QString& cesta)
{
    PreviewPicture p = load_preview(cesta, nahled->size());
    if (!p.error.isEmpty()) {
        if (p.error.startsWith(QLatin1String("JPEG error")))
            nahled->clear();
        return p.error;
    }
    nahled->setPicture(p.image, p.svg);
    m_nahled_cesta = cesta;
    return std::nullopt;
}

// --- window -------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event)
{
    // A refused close ends here, before anything is cancelled, so the work goes on untouched. Once
    // it is agreed, the transfers are cancelled and the search, the update and the check are
    // destroyed before the window closes.
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    m_runner->cancelAll();
    m_hledani.reset();
    m_aktualizace.reset();
    m_kontrola.reset();
    QMainWindow::closeEvent(event);
}

void TForm1::Ukoncit1Click()
{
    // Qt closes the windows first, so a running job is asked about as a closed window is.
    QCoreApplication::quit();
}

void TForm1::Navod1Click()
{
    message_box::show(this, QStringLiteral("Návod"), kNavod.join(QLatin1Char('\r')), BoxIcon::None);
}

void TForm1::Oaplikaci1Click()
{
    message_box::show(this, QStringLiteral("O aplikaci"),
                      QStringLiteral("Pixlovec %1\rStahuje číslované série obrázků z webu.\r"
                                     "Šířeno pod licencí MIT.")
                          .arg(QStringLiteral(PIXLOVEC_VERSION)),
                      BoxIcon::Information);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the press from the listing, so a right or middle press reaches
    // vypisMouseDown() alone. A left press goes there first and then on to the listing, which
    // moves its selection.
    if (watched == vypis->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = mouse->button();
        const QPoint pos = mouse->position().toPoint();
        run([this, button, pos] { vypisMouseDown(button, pos); });
        // The listing selects on a left press by itself, not on a right one.
        return button != Qt::LeftButton;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Keys such as the arrows or Shift carry no text and are left to the base class.
    const QString text = event->text();
    if (!text.isEmpty()) {
        // Enter pressed in an enabled address field, for instance, comes up to the window but must
        // not open the row chosen in the listing.
        QWidget* focus = QApplication::focusWidget();
        // Only keys the window receives itself: fields that ignore Enter pass it up too.
        if (!focus || focus == this || focus == centralWidget() || focus == vypis || !focus->isEnabled())
            run([this, c = text.front()] { FormKeyPress(c); });
    }
    QMainWindow::keyPressEvent(event);
}

// Character 13 is what Enter sends. Row 1, which FormCreate() selects at the start, is never
// opened.
void TForm1::FormKeyPress(QChar key)
{
    // Only a file this job saved: an older file of the same name is not its image.
    if (key == QChar(13) && vypis_row() > 1 && downloaded_row(vypis_row()))
        open_row(vypis_row());
}
