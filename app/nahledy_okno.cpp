/*
 * Shows a series as a grid of thumbnails with a size slider and a menu of file actions. Changes of
 * the model, the size or the scroll position end in visibleChanged, which works out the rows in
 * sight; from there askThumbnails requests their pictures, at once or after a pause while a job
 * runs. The pool's answers go into the model, which repaints the cells. m_asked, one mark per row,
 * keeps a file from being requested twice, so it must be as long as the model whenever thumbnails
 * are asked for. While the window is hidden, layout is put off until it is shown.
 */
#include "app/nahledy_okno.h"

#include "app/message_box.h"
#include "app/nahledy_delegate.h"
#include "app/preview_load.h"
#include "thumbs/thumb_pool.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kStep = 16;   // px per Ctrl+plus or minus
constexpr QLatin1String kSideKey("grid_cell_size");

// QSettings cannot be copied; this works because the returned temporary is built directly in the
// caller, so it must stay a single return expression.
QSettings settings()
{
    return QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
}

constexpr int kDefaultSide = 128;

QString sizeText(int side)
{
    return QStringLiteral("Velikost: %1 px").arg(side);
}

} // namespace

// The order matters: the delegate refers to the model, connectGrid needs the selection model that
// makeGrid's setModel creates, and setSide touches the slider, label, delegate and grid, so it
// comes after them all.
NahledyOkno::NahledyOkno(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Náhledy série"));
    setObjectName(QStringLiteral("NahledySerie"));
    m_model = new NahledyModel(this);
    m_delegate = new NahledyDelegate(*m_model, this);
    makeGrid();
    makeSizeSlider();

    auto* dole = new QHBoxLayout;
    dole->addWidget(velikost_popis);
    dole->addWidget(velikost, 1);
    auto* sloupec = new QVBoxLayout(this);
    sloupec->setContentsMargins(4, 4, 4, 4);
    sloupec->addWidget(mrizka, 1);
    sloupec->addLayout(dole);

    makeMenu();
    connectGrid();
    // Single shot, and started anew by each request during a job, so it fires only once requests
    // have stopped for kPauseMs.
    m_job.pause.setSingleShot(true);
    m_job.pause.setInterval(kPauseMs);
    connect(&m_job.pause, &QTimer::timeout, this, [this] { askThumbnailsNow(); });
    m_job.frame.setSingleShot(true);
    m_job.frame.setInterval(kFrameMs);
    connect(&m_job.frame, &QTimer::timeout, this, [this] { applyPending(); });
    // The size of the cells the user chose last, in any session.
    setSide(settings().value(kSideKey, kDefaultSide).toInt());
    updateActions();
    resize(760, 560);
}

void NahledyOkno::makeGrid()
{
    mrizka = new QListView(this);
    mrizka->setObjectName(QStringLiteral("mrizka"));
    mrizka->setViewMode(QListView::IconMode);
    mrizka->setMovement(QListView::Static);
    mrizka->setResizeMode(QListView::Adjust);
    mrizka->setFlow(QListView::LeftToRight);
    mrizka->setWrapping(true);
    mrizka->setUniformItemSizes(true);
    mrizka->setLayoutMode(QListView::Batched);
    mrizka->setBatchSize(2000);
    mrizka->setSpacing(0);
    mrizka->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mrizka->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mrizka->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mrizka->setContextMenuPolicy(Qt::CustomContextMenu);
    mrizka->setModel(m_model);
    mrizka->setItemDelegate(m_delegate);
    // The filter sees the grid's keys before the grid does, so Enter and the zoom keys can be
    // taken over without a subclass.
    mrizka->installEventFilter(this);
}

void NahledyOkno::makeSizeSlider()
{
    velikost = new QSlider(Qt::Horizontal, this);
    velikost->setObjectName(QStringLiteral("velikost"));
    velikost->setRange(64, 256);
    velikost->setSingleStep(kStep);
    velikost->setPageStep(2 * kStep);
    // Set before valueChanged is connected, so that setSide does not run while the window is half
    // built.
    velikost->setValue(128);
    velikost->setToolTip(QStringLiteral("Velikost náhledů (Ctrl+plus, Ctrl+minus)"));
    // As wide as its widest text, so that the slider does not move.
    velikost_popis = new QLabel(sizeText(256), this);
    velikost_popis->setMinimumWidth(velikost_popis->sizeHint().width());
    velikost_popis->setText(sizeText(128));
    connect(velikost, &QSlider::valueChanged, this, [this](int side) { setSide(side); });
}

// Which actions are enabled is left to updateActions; the handlers pick the suitable cells out of
// the selection themselves.
void NahledyOkno::makeMenu()
{
    nabidka = new QMenu(this);
    otevrit = nabidka->addAction(QStringLiteral("&Otevřít"));
    otevrit_slozku = nabidka->addAction(QStringLiteral("Otevřít &složku"));
    kopirovat = nabidka->addAction(QStringLiteral("&Kopírovat"));
    nabidka->addSeparator();
    do_kose = nabidka->addAction(QStringLiteral("&Přesunout do koše"));
    stahnout_znovu = nabidka->addAction(QStringLiteral("S&táhnout znovu"));
    connect(otevrit, &QAction::triggered, this, [this] { openCurrent(); });
    connect(otevrit_slozku, &QAction::triggered, this, [this] { openFolderOfSelected(); });
    connect(kopirovat, &QAction::triggered, this, [this] { copySelected(); });
    connect(do_kose, &QAction::triggered, this, [this] { trashSelected(); });
    connect(stahnout_znovu, &QAction::triggered, this, [this] { fetchAgain(); });
}

void NahledyOkno::connectGrid()
{
    connect(mrizka, &QListView::customContextMenuRequested, this, [this](QPoint at) { showMenu(at); });
    connect(mrizka, &QListView::doubleClicked, this, [this] { openCurrent(); });
    // Moving through the grid by mouse or keys announces the current picture; cells without one
    // are passed over silently.
    connect(mrizka->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && showsPicture(m_model->at(i.row()).facts.state))
            emit vybrana(m_model->at(i.row()).file);
    });
    connect(mrizka->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
    connect(mrizka->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { visibleChanged(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { newCells(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { newCells(); });
    connect(m_model, &NahledyModel::longerName, this, [this] { layoutCells(); });
    // A thumbnail stored by setThumbnail raises this signal as well, so the handler runs again for
    // each one that lands in sight. That ends by itself, as askThumbnailsNow skips cells that have
    // a thumbnail.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // A picture saved in sight gets its thumbnail now.
        if (to.row() >= m_first && from.row() <= m_last)
            askThumbnails();
    });
}

// Opens one folder at most, that of the first selected cell in row order with a file name. The
// state is not looked at, so a cell whose file went to the trash still leads to its folder.
void NahledyOkno::openFolderOfSelected()
{
    for (int i : selectedCells()) {
        if (!m_model->at(i).file.isEmpty()) {
            emit otevritSlozku(QFileInfo(m_model->at(i).file).absolutePath());
            return;
        }
    }
}

NahledyOkno::~NahledyOkno()
{
    // Kept once, as the window goes, not at every step of the slider.
    QSettings s = settings();
    // An absent key reads as 128, so a window left at the default size writes nothing.
    if (s.value(kSideKey, kDefaultSide).toInt() != m_delegate->side())
        s.setValue(kSideKey, m_delegate->side());
}

// Only askThumbnailsNow calls this; the other methods test m_pool itself, so that scrolling,
// resizing or closing does not create the pool.
ThumbPool& NahledyOkno::pool()
{
    // Made when first wanted: a window never opened starts no thread.
    if (!m_pool) {
        m_pool = std::make_unique<ThumbPool>(thumbnailRoot());
        m_pool->setSize(thumbSizeFor(m_delegate->side()));
        // In m_asked, 0 means free to ask, 1 asked and not yet answered, 2 no picture. A good
        // answer returns to 0: the stored thumbnail already prevents a new request, and once the
        // cache drops it the cell can be asked for again.
        connect(m_pool.get(), &ThumbPool::ready, this, [this](int cell, const QImage& image) {
            // The model may have been reset to fewer cells since the request was made.
            if (cell < 0 || size_t(cell) >= m_asked.size())
                return;
            // A file that is no picture is not asked about again.
            m_asked[size_t(cell)] = image.isNull() ? 2 : 0;
            if (!image.isNull())
                m_model->setThumbnail(cell, image);
        });
    }
    return *m_pool;
}

void NahledyOkno::layoutCells()
{
    // A closed window lays out nothing: measuring the names in their fonts
    // and placing the cells would cost every job, opened or not. It is done
    // when the window opens.
    if (!isVisible()) {
        // showEvent looks at this flag and does the layout then.
        m_layoutStale = true;
        return;
    }
    m_layoutStale = false;
    // The names come first, as their line count decides the cell's height. At side 128 a cell is
    // 136 wide and 138 high plus the names.
    m_delegate->fitNames(m_model->longestName());
    // The words of a waiting cell, which a job's cells show first, measured
    // now: the fonts they take are loaded before a job, not in its first frames.
    m_delegate->stateFont(cellText({m_model->count(), CellState::Waiting, {}, std::nullopt}));
    mrizka->setGridSize(m_delegate->cellSize());
    mrizka->verticalScrollBar()->setSingleStep(m_delegate->cellSize().height() / 4);
    mrizka->doItemsLayout();
    // Has to follow setGridSize, since the rows in sight are computed from the grid's size.
    visibleChanged();
}

void NahledyOkno::setSide(int side)
{
    side = std::clamp(side, 64, 256);
    // Slider and cells are kept equal by going through the slider: Ctrl+plus at 250 asks for 266,
    // is clamped to 256, and setValue calls setSide(256) again, which finds the values equal and
    // does the work.
    if (velikost->value() != side) {
        velikost->setValue(side);   // comes back here
        return;
    }
    velikost_popis->setText(sizeText(side));
    // Remembered before the layout changes, so that the current cell can be scrolled back into
    // view afterwards.
    const int current = mrizka->currentIndex().row();
    m_delegate->setSide(side);
    // Thumbnails are thrown away only when the pool's size class changes; within a class the
    // delegate scales those it has. Without a pool there is no size to change, as pool() takes the
    // current side when it makes one.
    if (m_pool && m_pool->size() != thumbSizeFor(side)) {
        m_pool->setSize(thumbSizeFor(side));
        m_model->dropThumbnails();
        std::fill(m_asked.begin(), m_asked.end(), 0);
    }
    layoutCells();
    if (current >= 0)
        mrizka->scrollTo(m_model->index(current));
}

// After a reset or an insertion a row may stand for another cell, so marks and pool requests, both
// by row, start afresh. The marks are resized before layoutCells, which may go on to index them.
void NahledyOkno::newCells()
{
    m_asked.assign(size_t(m_model->count()), 0);
    if (m_pool)
        m_pool->clear();
    layoutCells();
}

void NahledyOkno::visibleChanged()
{
    const QSize grid = mrizka->gridSize();
    // An empty range, last before first, is what the asking methods take as nothing in sight. The
    // grid has no size before the first layout.
    if (grid.isEmpty() || m_model->count() == 0) {
        m_first = 0;
        m_last = -1;
        return;
    }
    // The cells are laid out row by row in a uniform grid.
    const int columns = std::max(1, mrizka->viewport()->width() / grid.width());
    const int top = mrizka->verticalScrollBar()->value();
    // Rounded up, plus one for a row cut at both edges. With a viewport of 760 x 500 and cells of
    // 136 x 160 there are 5 columns and 5 rows; scrolled to 400, the first cell is 400 / 160 * 5 =
    // 10 and the last 34.
    const int rows = (mrizka->viewport()->height() + grid.height() - 1) / grid.height() + 1;
    m_first = std::min(m_model->count() - 1, top / grid.height() * columns);
    m_last = std::min(m_model->count() - 1, m_first + rows * columns - 1);
    if (m_pool)
        m_pool->setVisible(m_first, m_last);
    askThumbnails();
}

void NahledyOkno::askThumbnails()
{
    if (!isVisible() || m_last < m_first)
        return;
    // Starting a running timer restarts it, so each new image or scroll step puts the thumbnails
    // off again.
    if (m_job.running) {
        // The job's images come faster than the eye follows: the thumbnails
        // wait for a pause between them, when its cores are idle.
        m_job.pause.start();
        return;
    }
    askThumbnailsNow();
}

void NahledyOkno::askThumbnailsNow()
{
    // Tested again, as the pause timer comes straight here and the window may have been closed
    // meanwhile.
    if (!isVisible() || m_last < m_first)
        return;
    // The cells in sight, and a screen either side of them for scrolling on;
    // the pool makes those in sight first.
    const int span = m_job.running ? 0 : m_last - m_first + 1;   // in a pause: the cells in sight only
    // With 10 to 34 in sight the span is 25, so cells 0 to 59 are asked for, cut at the ends of
    // the series.
    const int from = std::max(0, m_first - span);
    const int to = std::min(m_model->count() - 1, m_last + span);
    ThumbPool& p = pool();
    // Repeated here because a pool made just now missed the call in visibleChanged.
    p.setVisible(m_first, m_last);
    for (int i = from; i <= to; ++i) {
        const Bunka& b = m_model->at(i);
        if (!showsPicture(b.facts.state) || m_asked[size_t(i)] || m_model->thumbnail(i))
            continue;
        // Marked before the request, so that even an immediate answer would not be overwritten.
        m_asked[size_t(i)] = 1;
        p.request(i, b.file);
    }
}

void NahledyOkno::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Beside the main window, where the screen has room, the first time.
    if (!property("placed").toBool() && parentWidget()) {
        // Later openings leave the window where the user put it.
        setProperty("placed", true);
        const QRect main = parentWidget()->frameGeometry();
        move(main.right() + 8, main.top());
    }
    // Requests dropped on closing get no answer and would keep their mark of 1, so every cell is
    // made free to ask again.
    std::fill(m_asked.begin(), m_asked.end(), 0);
    if (m_layoutStale)
        layoutCells();
    else
        visibleChanged();
}

void NahledyOkno::closeEvent(QCloseEvent* event)
{
    // What is in sight is still made, for the cache; the rest is not.
    if (m_pool)
        m_pool->dropOffScreen();
    QWidget::closeEvent(event);
}

bool NahledyOkno::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the grid has handled its own resize; queued, the call reads the
    // viewport's new size.
    if (watched == mrizka && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { visibleChanged(); }, Qt::QueuedConnection);
    if (watched == mrizka && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            openCurrent();
            return true;
        }
        if (k->matches(QKeySequence::Copy)) {
            copySelected();
            return true;
        }
        // The equals key counts too, since on many keyboards plus is the same key with Shift.
        if (ctrl && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Equal)) {
            setSide(m_delegate->side() + kStep);
            return true;
        }
        if (ctrl && k->key() == Qt::Key_Minus) {
            setSide(m_delegate->side() - kStep);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sorted because Qt gives the selected indexes in no fixed order. The rows are a copy, so callers
// may change the model while they go through them.
std::vector<int> NahledyOkno::selectedCells() const
{
    std::vector<int> cells;
    for (const QModelIndex& i : mrizka->selectionModel()->selectedIndexes())
        cells.push_back(i.row());
    std::sort(cells.begin(), cells.end());
    return cells;
}

void NahledyOkno::selectCell(int cell)
{
    mrizka->setCurrentIndex(m_model->index(cell));
}

// One suitable cell in the selection is enough to enable an action. Opening and copying need a
// picture, the folder needs only a file name, and fetching again also needs m_run to be set.
void NahledyOkno::updateActions()
{
    const std::vector<int> cells = selectedCells();
    bool picture = false, again = false, file = false;
    for (int i : cells) {
        const Bunka& b = m_model->at(i);
        picture = picture || showsPicture(b.facts.state);
        again = again || canFetchAgain(b.facts.state);
        file = file || !b.file.isEmpty();
    }
    otevrit->setEnabled(picture);
    otevrit_slozku->setEnabled(file);
    kopirovat->setEnabled(picture);
    do_kose->setEnabled(picture);
    stahnout_znovu->setEnabled(again && m_run.has_value());
}

void NahledyOkno::showMenu(QPoint at)
{
    const QModelIndex under = mrizka->indexAt(at);
    // A click inside a selection of several cells keeps it; a click on an unselected cell makes
    // that one the selection.
    if (under.isValid() && !mrizka->selectionModel()->isSelected(under))
        mrizka->setCurrentIndex(under);
    // Needed although the selection may be the same: a job can change a cell's state, and
    // dataChanged does not refresh the actions.
    updateActions();
    nabidka->popup(mrizka->viewport()->mapToGlobal(at));
}

// Goes by the current cell, not the selection, so one file opens however many cells are selected.
void NahledyOkno::openCurrent()
{
    const QModelIndex i = mrizka->currentIndex();
    if (i.isValid() && showsPicture(m_model->at(i.row()).facts.state))
        emit otevritSoubor(m_model->at(i.row()).file);
}

// Several pictures go to the clipboard as file addresses only. A single one is loaded as well, and
// if that fails the clipboard keeps what it had.
void NahledyOkno::copySelected()
{
    QStringList files;
    for (int i : selectedCells())
        if (showsPicture(m_model->at(i).facts.state))
            files << m_model->at(i).file;
    if (files.isEmpty())
        return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
    // One picture goes as the listing's does: itself at its own size, and its file.
    if (files.size() == 1) {
        const PreviewPicture full = load_preview(files.front(), QSize());
        if (!full.error.isEmpty()) {
            // The clipboard takes ownership only in setMimeData, so on this way out the data is
            // still ours to delete.
            delete data;
            message_box::showError(this, full.error);
            return;
        }
        data->setImageData(full.image);
        if (!full.svg.isEmpty())
            data->setData(QStringLiteral("image/svg+xml"), full.svg);
    }
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

void NahledyOkno::trashSelected()
{
    std::vector<qint64> numbers;
    QStringList failed;
    for (int i : selectedCells()) {
        // A copy, not a reference: update compares the old state with the new to decide whether
        // the thumbnail goes, and would see no change if the stored cell were edited directly.
        Bunka b = m_model->at(i);
        if (!showsPicture(b.facts.state))
            continue;
        // One failure does not stop the rest; the failed paths are gathered for a single message
        // at the end.
        if (!QFile::moveToTrash(b.file)) {
            failed << QDir::toNativeSeparators(b.file);
            continue;
        }
        b.facts.state = CellState::Trashed;
        b.facts.reason = {};
        // The number is already known, so no row moves and the remaining selected rows stay right.
        m_model->update(b);
        numbers.push_back(b.facts.number);
    }
    updateActions();
    // Sent once for the whole batch, after the cells have their new state.
    if (!numbers.empty())
        emit vyhozeny(numbers);
    if (!failed.isEmpty())
        message_box::showError(this, QStringLiteral("Do koše se nepodařilo přesunout: ") + failed.join(QStringLiteral(", ")));
}

// Passes on numbers instead of rows, as a row can change when cells are inserted. The cells
// themselves are left as they are here.
void NahledyOkno::fetchAgain()
{
    std::vector<qint64> numbers;
    for (int i : selectedCells())
        if (canFetchAgain(m_model->at(i).facts.state))
            numbers.push_back(m_model->at(i).facts.number);
    if (!numbers.empty() && m_run)
        emit stahnoutZnovu(numbers);
}
