#include "app/nahledy_delegate.h"

#include "app/nahledy_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

namespace {

constexpr int kGap = 2;   // between the square and the name

QFont sized(int pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

int flags(bool anywhere)
{
    return Qt::AlignHCenter | Qt::AlignTop | (anywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
}

// Whether every digit of the font is as wide as every other, as in most UI
// fonts: then "č. 57 – chybí" fits where "č. 00 – chybí" does.
bool digitsAlike(const QFont& f)
{
    const QFontMetrics fm(f);
    const int zero = fm.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) != zero)
            return false;
    return true;
}

} // namespace

bool fitsWhole(const QFont& font, const QString& text, QSize box, bool anywhere)
{
    const QRect r = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), box), flags(anywhere), text);
    return r.width() <= box.width() && r.height() <= box.height();
}

NahledyDelegate::NahledyDelegate(const NahledyModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    setSide(128);
}

void NahledyDelegate::setSide(int side)
{
    m_side = std::clamp(side, 64, 256);
    m_fonts.clear();
    m_digitsAlike = digitsAlike(sized(std::clamp(m_side / 8, 10, 16)));
    fitNames(m_longest);
}

namespace {

// A line of a name: the font's whole height, whatever its leading.
int lineHeight(const QFont& f)
{
    const QFontMetrics fm(f);
    return std::max(fm.height(), fm.lineSpacing());
}

} // namespace

void NahledyDelegate::fitNames(const QString& longest)
{
    m_longest = longest;
    // On one line, in a smaller font where it must be; else on as many lines
    // as the longest name takes: cut names would tell one file from another
    // no better than none.
    const int base = m_side < 96 ? 10 : 12;
    m_nameLines = 1;
    for (int pixels = base; pixels >= 8; --pixels) {
        m_nameFont = sized(pixels);
        if (fitsWhole(m_nameFont, longest, QSize(nameWidth(), lineHeight(m_nameFont)), true))
            return;
    }
    m_nameFont = sized(base);
    while (m_nameLines < 4 && !fitsWhole(m_nameFont, longest, QSize(nameWidth(), nameHeight()), true))
        ++m_nameLines;
}

int NahledyDelegate::nameHeight() const
{
    return m_nameLines * lineHeight(m_nameFont);
}

QSize NahledyDelegate::cellSize() const
{
    return QSize(m_side + 2 * kPad, kPad + m_side + kGap + nameHeight() + kPad);
}

QString NahledyDelegate::fontKey(const QString& text) const
{
    if (!m_digitsAlike)
        return text;
    QString key = text;
    for (QChar& c : key)
        if (c.isDigit())
            c = QLatin1Char('0');
    return key;
}

QFont NahledyDelegate::stateFont(const QString& text) const
{
    // By the words with their numbers as zeros, where the font's digits are
    // alike: a screen of cells that wait or fail measures its words once,
    // not once a number.
    const QString key = fontKey(text);
    if (auto it = m_fonts.constFind(key); it != m_fonts.constEnd())
        return *it;
    const QSize box(m_side - 2 * kPad, m_side - 2 * kPad);
    int pixels = std::clamp(m_side / 8, 10, 16);
    QFont f = sized(pixels);
    while (pixels > 6 && !fitsWhole(f, text, box))
        f = sized(--pixels);
    m_fonts.insert(key, f);
    return f;
}

void NahledyDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int i = index.row();
    const Bunka& b = m_model.at(i);
    const QRect cell = option.rect;
    const QRect square(cell.left() + kPad, cell.top() + kPad, m_side, m_side);
    const QRect name(cell.left() + 1, square.bottom() + 1 + kGap, nameWidth(), cell.bottom() - square.bottom() - kGap);
    p->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        p->fillRect(cell, option.palette.highlight());
    const QColor text = selected ? option.palette.highlightedText().color() : option.palette.text().color();

    if (showsPicture(b.facts.state)) {
        if (const QImage* t = m_model.thumbnail(i)) {
            // The thumbnail may be of the larger kind: fitted to the square.
            const QSize s = t->size().scaled(square.size(), Qt::KeepAspectRatio).boundedTo(t->size());
            const QRect where(square.left() + (m_side - s.width()) / 2, square.top() + (m_side - s.height()) / 2,
                              s.width(), s.height());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(where, *t);
        } else {
            p->fillRect(square, option.palette.alternateBase());
        }
    } else {
        // A plain cell: a frame, and the number with its state.
        p->fillRect(square, option.palette.base());
        p->setPen(option.palette.mid().color());
        p->drawRect(square.adjusted(0, 0, -1, -1));
        const QString words = index.data(Qt::DisplayRole).toString();
        p->setFont(stateFont(words));
        p->setPen(selected ? option.palette.text().color() : text);
        p->drawText(square.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignCenter | Qt::TextWordWrap, words);
    }
    p->setPen(text);
    p->setFont(m_nameFont);
    p->drawText(name, flags(true), index.data(Qt::UserRole).toString());
    p->restore();
}
