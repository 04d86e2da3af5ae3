#pragma once
// The "Nastavení" dialog: fills its fields from settings and gives them back.
// Loading and saving them is the caller's job.

#include "job/nastaveni.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class NastaveniDialog : public QDialog {
    Q_OBJECT
public:
    explicit NastaveniDialog(const Nastaveni& n, QWidget* parent = nullptr);

    // What the fields say now.
    Nastaveni nastaveni() const;
    // What "Smazat historii" does once the user has confirmed it; none: the button is off.
    std::function<void()> smaz_historii;
    // Refuses extra headers that no request could carry, naming the line.
    void accept() override;

    QSpinBox* soucasne;
    QComboBox* pri_chybe;
    QSpinBox* opakovani;
    QComboBox* referer;
    QLineEdit* referer_text;
    QSpinBox* mezera;
    QCheckBox* preskocit_existujici;
    QCheckBox* predem;
    QCheckBox* historie;          // "history"
    QCheckBox* znovu_smazane;     // "refetch_deleted"
    QPushButton* smazat_historii;
    QCheckBox* zastupne;
    QCheckBox* cas_serveru;

    // "Server"
    QComboBox* identifikace;
    QLineEdit* soubor_cookies;
    QPushButton* vybrat_cookies;
    QPlainTextEdit* dalsi_hlavicky;
    QDoubleSpinBox* pauza_od;
    QDoubleSpinBox* pauza_do;
    QSpinBox* spojeni_na_server;
    QSpinBox* omezit_rychlost;

    QTabWidget* stranky;
    QPushButton* ok;
    QPushButton* zrusit;

private:
    QWidget* vytvor_server(const QFont& pole);
};
