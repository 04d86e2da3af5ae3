#pragma once
// How a cell of "Náhledy série" looks: a square of the chosen size with the
// thumbnail, or with the number and its state in words, and the file name
// under it. Every text is wrapped, and made smaller where it must be, so
// that it stays whole at every size.

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

class NahledyModel;

class NahledyDelegate : public QStyledItemDelegate {
public:
    NahledyDelegate(const NahledyModel& model, QObject* parent);

    // The square's side, 64 to 256 px.
    void setSide(int side);
    int side() const { return m_side; }
    // The lines the longest name takes; the cells' height follows.
    void fitNames(const QString& longest);
    QSize cellSize() const;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cellSize(); }

    // The font a state's words are drawn with in the square: the largest,
    // from a size that suits the square down, with which they fit it whole.
    QFont stateFont(const QString& text) const;
    QFont nameFont() const { return m_nameFont; }
    int nameLines() const { return m_nameLines; }
    // The room of the names under the squares: the cell's whole width.
    int nameHeight() const;
    int nameWidth() const { return m_side + 2 * kPad - 2; }

    static constexpr int kPad = 4;

private:
    const NahledyModel& m_model;
    int m_side = 128;
    QFont m_nameFont;
    int m_nameLines = 1;
    QString m_longest;
    mutable QHash<QString, QFont> m_fonts;   // by fontKey, for the current side
    bool m_digitsAlike = false;
    QString fontKey(const QString& text) const;
};

// Whether `text` drawn with `font` wrapped at word boundaries fits `box` whole.
bool fitsWhole(const QFont& font, const QString& text, QSize box, bool anywhere = false);
