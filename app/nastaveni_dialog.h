#pragma once
// The "Nastavení" dialog: fills its fields from settings and gives them back.
// Loading and saving them is the caller's job.

#include "job/nastaveni.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class NastaveniDialog : public QDialog {
    Q_OBJECT
public:
    explicit NastaveniDialog(const Nastaveni& n, QWidget* parent = nullptr);

    // What the fields say now.
    Nastaveni nastaveni() const;

    QSpinBox* soucasne;
    QComboBox* pri_chybe;
    QSpinBox* opakovani;
    QComboBox* referer;
    QLineEdit* referer_text;
    QSpinBox* mezera;
    QCheckBox* preskocit_existujici;
    QCheckBox* predem;
    QPushButton* ok;
    QPushButton* zrusit;
};
