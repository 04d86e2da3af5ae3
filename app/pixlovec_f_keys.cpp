// The whole job from the keyboard: Enter in the fields and on the buttons,
// the menus' keys, and the listing's keys for its row menu and for copying.

#include "app/event_hook.h"
#include "app/pixlovec_f.h"
#include "app/vypis_model.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

namespace {

bool opensRowMenu(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Menu
           || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

} // namespace

void TForm1::bindKeys()
{
    // The number fields are not here: their key filter discards Enter.
    for (QLineEdit* pole : {adresa1, adresa2, kam_ulozit, nazev_souboru})
        connect(pole, &QLineEdit::returnPressed, this, [this] { run([this] { startFromField(); }); });
    // Outside a dialog a button takes Enter only when told to.
    stahnout_obrazky->setAutoDefault(true);
    vybrat_misto_tlacitko->setAutoDefault(true);

    Ukoncit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The desktop's key for the menu bar: its first menu opens.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menuBar()->actions().value(0)); });

    // Shown beside the item; the listing's hook below is what acts on it.
    Kopirovat1->setShortcut(QKeySequence::Copy);
    Kopirovat1->setShortcutContext(Qt::WidgetShortcut);
    EventHook::install(vypis, [this](QEvent* e) {
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            const bool ours = opensRowMenu(key) || key->matches(QKeySequence::Copy);
            if (!ours)
                return false;
            // Claimed before any shortcut of the window can take it.
            e->accept();
            if (e->type() == QEvent::KeyPress) {
                if (key->matches(QKeySequence::Copy))
                    run([this] { Kopirovat1Click(); });
                else
                    run([this] { showRowMenu(); });
            }
            return true;
        }
        // Where the platform turns the Menu key into a context menu event.
        if (e->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard) {
            run([this] { showRowMenu(); });
            return true;
        }
        return false;
    });
}

void TForm1::startFromField()
{
    // Enter in a field starts a job as the button does, and never stops one.
    if (m_job->state().stahovani_bezi || searching())
        return;
    stahnout_obrazkyClick();
}

void TForm1::showRowMenu()
{
    // At the current row, as a right click on it would show it.
    QPoint at;
    const QModelIndex current = vypis->currentIndex();
    if (current.isValid()) {
        const QModelIndex name = vypis_data->index(current.row(), 0);
        vypis->scrollTo(name);
        at = vypis->visualRect(name).bottomLeft();
    }
    PopupMenu1->popup(vypis->viewport()->mapToGlobal(at));
}
