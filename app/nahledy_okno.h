#pragma once
// "Náhledy série": every number of a series as a cell, in order, a saved
// picture as its thumbnail and every other number with its state in words.
// It shows the main window's series: the job running or last run (it
// observes the job's events as the listing does), a series of the history,
// or the files of the check of a folder with their verdicts.

#include "app/nahledy_model.h"
#include "check/folder_check.h"
#include "history/series_history.h"
#include "job/image_event.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QSlider;
class NahledyDelegate;
class ThumbPool;

class NahledyOkno : public QWidget, public JobObserver {
    Q_OBJECT
public:
    explicit NahledyOkno(QWidget* parent);
    ~NahledyOkno() override;

    QListView* mrizka;
    QSlider* velikost;
    QLabel* velikost_popis;
    QMenu* nabidka;
    QAction* otevrit;
    QAction* otevrit_slozku;
    QAction* kopirovat;
    QAction* do_kose;
    QAction* stahnout_znovu;

    NahledyModel& model() { return *m_model; }
    const NahledyDelegate& delegate() const { return *m_delegate; }
    // The series shown, when its addresses make one.
    const std::optional<SeriesRun>& series() const { return m_run; }

    // The next job fetches chosen numbers only: the cells of a series shown
    // stay, and those of another series come as its images do.
    void jobOfChosenNumbers() { m_chosen = true; }
    void jobStarted(const JobStart& s) override;
    void imageChanged(const ImageEvent& e) override;
    void jobEnded(const JobOutcome& o) override;

    // A series of the history: what each number came to, its files as they are now.
    void showHistory(const SeriesInfo& s, const std::map<qint64, ImageRecord>& images);
    // The files of the check of a folder; `counterStart` is the counter of
    // the series' first number, and counters between files are gaps.
    void showCheck(const std::vector<CheckedFile>& files, const SeriesShape& shape, qint64 counterStart,
                   std::optional<SeriesRun> run);
    void checkChanged(const std::vector<CheckedFile>& files, const std::vector<size_t>& changed);

    void setSide(int side);
    // The selected cells, in order.
    std::vector<int> selectedCells() const;
    void selectCell(int cell);

signals:
    // The selected cell's file, for the main window's preview.
    void vybrana(const QString& file);
    void otevritSoubor(const QString& file);
    void otevritSlozku(const QString& folder);
    // Files moved to the trash: the numbers, for the history.
    void vyhozeny(const std::vector<qint64>& numbers);
    void stahnoutZnovu(const std::vector<qint64>& numbers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void makeGrid();
    void makeSizeSlider();
    void makeMenu();
    void connectGrid();
    void openFolderOfSelected();
    void visibleChanged();
    void askThumbnails();
    void layoutCells();
    void updateActions();
    void showMenu(QPoint at);
    void openCurrent();
    void copySelected();
    void trashSelected();
    void fetchAgain();
    void newCells();
    ThumbPool& pool();
    Bunka cellOfCheck(const CheckedFile& f) const;

    NahledyModel* m_model;
    NahledyDelegate* m_delegate;
    std::unique_ptr<ThumbPool> m_pool;
    std::vector<char> m_asked;   // a thumbnail is being made for the cell
    int m_first = 0, m_last = -1;
    std::optional<SeriesRun> m_run;
    bool m_chosen = false;
    bool m_layoutStale = false;   // the names or cells changed while the window was closed
    // The check shown: its series' shape and first counter.
    struct {
        SeriesShape shape;
        qint64 start = 1;
    } m_check;
    // How a running job's images reach the cells.
    struct JobFeed {
        // While a job runs, only the cells in sight get their thumbnails:
        // the screens either side wait for its end, so as not to take its cores.
        bool running = false;
        // Restarted by every batch of the job's images; when it runs out, the
        // job has paused (waiting on the network), and the thumbnails are made.
        QTimer pause;
        // The job's images change their cells once a frame, not once an
        // event: an image's start and end in the same frame change its cell
        // once, and the window's thread stays the job's.
        QTimer frame;
        std::unordered_map<qint64, Bunka> pending;   // by number
    } m_job;
    static constexpr int kPauseMs = 50;
    static constexpr int kFrameMs = 16;
    void askThumbnailsNow();
    void applyPending();
};
