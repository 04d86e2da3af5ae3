#pragma once
// The "Nastavení" dialog: a field for each row of the table of settings, filled
// from a Nastaveni and read back into one. Loading and saving them is the
// caller's job.

#include "job/settings_table.h"

#include <QDialog>

#include <functional>
#include <vector>

class QFormLayout;
class QPushButton;
class QTabWidget;

class NastaveniDialog : public QDialog {
    Q_OBJECT
public:
    explicit NastaveniDialog(const Nastaveni& n, QWidget* parent = nullptr);

    // What the fields say now.
    Nastaveni nastaveni() const;
    // What "Smazat historii" does once the user has confirmed it; none: the button is off.
    std::function<void()> smaz_historii;
    // Refuses a text that no job could use (extra headers), naming the line.
    void accept() override;

    // The field of the setting at `field`: a QSpinBox, QDoubleSpinBox, QCheckBox,
    // QComboBox, QLineEdit or QPlainTextEdit, as its row's kind and shape ask.
    template <class Editor, typename T>
    Editor* editor(T Nastaveni::* field) const
    {
        return qobject_cast<Editor*>(m_editors.at(setting_index(field)));
    }
    QWidget* editor(std::size_t row) const { return m_editors.at(row); }

    QPushButton* smazat_historii = nullptr;
    QPushButton* vybrat_cookies = nullptr;
    QTabWidget* stranky = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* zrusit = nullptr;

private:
    QWidget* create_editor(const SettingRow& row, const QFont& pole);
    QWidget* create_text_editor(const SettingRow& row);
    void create_button(SettingButton button);
    void create_pages();
    void add_row(QFormLayout* form, std::size_t i);
    void link_rows();
    void show_values(const Nastaveni& n);
    void ask_to_clear_history();
    void follow_choice(std::size_t row);
    void choose_cookies(std::size_t row);

    std::vector<QWidget*> m_editors;   // one a row of the table
};
