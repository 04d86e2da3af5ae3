#pragma once
// Program → Historie sérií…: the remembered series, newest first, with a
// filter; a series is opened into the window's fields, updated, or forgotten.

#include "history/series_history.h"
#include "job/download_job.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

class HistorieDialog : public QDialog {
    Q_OBJECT
public:
    // `history` outlives the dialog.
    HistorieDialog(SeriesHistory& history, QWidget* parent = nullptr);

    QLineEdit* filtr;
    QTableWidget* tabulka;
    QPushButton* otevrit;
    QPushButton* stahnout_nove;
    QPushButton* nahledy;
    QPushButton* odebrat;

    // The fields of the main window as the series fills them.
    static VstupyOkna vstupy_serie(const SeriesInfo& s);

signals:
    void otevrena(const SeriesInfo& s);
    void aktualizovat(const SeriesInfo& s);
    // "Náhledy": the series in the window of thumbnails.
    void ukazat_nahledy(const SeriesInfo& s);

private:
    void nacti();
    void filtruj();
    const SeriesInfo* vybrana() const;

    SeriesHistory& m_history;
    std::vector<SeriesInfo> m_serie;
};
