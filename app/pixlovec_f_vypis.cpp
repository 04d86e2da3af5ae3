// The listing's and the preview's actions: choosing, previewing, opening
// and copying the images of the last finished job, and where in the
// listing a click counts as one on a row.

#include "app/event_hook.h"
#include "app/nahled_widget.h"
#include "app/preview_load.h"
#include "app/pixlovec_f.h"
#include "app/vypis_model.h"

#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QUrl>

#include <stdexcept>

QString TForm1::vypis_cell(int radek, int sloupec) const
{
    if (radek == 0)
        return vypis_data->headerData(sloupec, Qt::Horizontal, Qt::DisplayRole).toString();
    return vypis_data->cell(radek - 1, sloupec);
}

int TForm1::vypis_rows() const
{
    return vypis_data->rows() + 1;
}

int TForm1::vypis_row() const
{
    const QModelIndex i = vypis->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void TForm1::set_vypis_row(int radek)
{
    vypis_data->flush();
    if (radek < 1 || radek >= vypis_rows())
        return;
    vypis->setCurrentIndex(vypis_data->index(radek - 1, 0));
}

bool TForm1::downloaded_row(int radek) const
{
    return radek >= 1 && cesta_radku(radek).has_value();
}

void TForm1::vypisClick()
{
    const int r = vypis_row();
    if (downloaded_row(r))
        show_error(nahraj_nahled(*cesta_radku(r)));
}

void TForm1::vypisDblClick()
{
    const int r = vypis_row();
    if (downloaded_row(r))
        open_row(r);
}

void TForm1::Otevrit1Click()
{
    vypisDblClick();
}

void TForm1::nahledClick()
{
    vypisDblClick();
}

void TForm1::Kopirovat1Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!nahled->hasPicture())
        return;
    // The preview is decoded reduced, for the screen: the clipboard gets the
    // picture at its own size, decoded again, and the file itself for file
    // managers and mail.
    PreviewPicture full = load_preview(m_nahled_cesta, QSize());
    if (!full.error.isEmpty())
        throw std::runtime_error(full.error.toStdString());
    auto* data = new QMimeData;
    data->setImageData(full.image);
    if (!full.svg.isEmpty())
        data->setData(QStringLiteral("image/svg+xml"), full.svg);
    data->setUrls({QUrl::fromLocalFile(QFileInfo(m_nahled_cesta).absoluteFilePath())});
    clipboard->setMimeData(data);
}

void TForm1::vypisMouseDown(Qt::MouseButton button, QPoint pos)
{
    // Left of the last column's edge or not, rowAt() finds a row by height alone.
    const int modelRow = vypis->columnAt(pos.x()) < 0 ? -1 : vypis->rowAt(pos.y());
    const int radek = modelRow < 0 ? -1 : modelRow + 1;
    // Rows 0 and 1 are never made current here: a right click on the first
    // image keeps the selection where it was. A left press is left to the
    // listing, which selects the row itself; its release previews it, so the
    // picture is not decoded twice for one click.
    if (button != Qt::LeftButton && radek > 1 && radek != vypis_row()) {
        m_vlastni_vyber = true;
        set_vypis_row(radek);
        m_vlastni_vyber = false;
        if (downloaded_row(radek)) {
            if (auto error = nahraj_nahled(*cesta_radku(radek)))
                throw std::runtime_error(error->toStdString());   // no menu after a failed preview
        }
    }
    if (button == Qt::RightButton)
        PopupMenu1->popup(QCursor::pos());
}


void TForm1::bindListingEdges()
{
    // The view reports double clicks on cells only; one on the heading or
    // beside the cells opens the current row too.
    EventHook::install(vypis->viewport(), [this](QEvent* e) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton && !vypis->indexAt(mouse->position().toPoint()).isValid())
                run([this] { vypisDblClick(); });
        }
        return false;
    });
    QWidget* hlavicka = vypis->horizontalHeader()->viewport();
    EventHook::install(hlavicka, [this, hlavicka](QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(e);
        const Qt::MouseButton button = mouse->button();
        if (e->type() == QEvent::MouseButtonDblClick) {
            if (button == Qt::LeftButton)
                run([this] { vypisDblClick(); });
            return true;
        }
        // Seen from the cells the heading lies above them, where there is no row.
        const QPoint pos = vypis->viewport()->mapFromGlobal(hlavicka->mapToGlobal(mouse->position().toPoint()));
        run([this, button, pos] { vypisMouseDown(button, pos); });
        return true;
    });
}
