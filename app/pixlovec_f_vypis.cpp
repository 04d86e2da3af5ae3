// The listing's and the preview's actions: choosing, previewing, opening
// and copying the images of the last finished job.

#include "app/desktop.h"
#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"
#include "app/vypis_model.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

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
    return radek >= 1 && m_job->cesta_radku(radek).has_value();
}

void TForm1::open_row(int radek)
{
    desktop::openFile(m_job->cesta_radku(radek).value_or(QString()));
}

void TForm1::vypisClick()
{
    const int r = vypis_row();
    if (downloaded_row(r))
        show_error(nahraj_nahled(*m_job->cesta_radku(r)));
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
    auto* data = new QMimeData;
    data->setImageData(nahled->picture());
    if (!nahled->svg().isEmpty())
        data->setData(QStringLiteral("image/svg+xml"), nahled->svg());
    clipboard->setMimeData(data);
}

void TForm1::vypisMouseDown(Qt::MouseButton button, QPoint pos)
{
    const int modelRow = vypis->rowAt(pos.y());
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
            if (auto error = nahraj_nahled(*m_job->cesta_radku(radek)))
                throw std::runtime_error(error->toStdString());   // no menu after a failed preview
        }
    }
    if (button == Qt::RightButton)
        PopupMenu1->popup(QCursor::pos());
}

