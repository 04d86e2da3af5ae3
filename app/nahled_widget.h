#pragma once
// The preview box: a picture fitted into the box with its proportions kept,
// anchored at the top left corner.

#include <QImage>
#include <QPixmap>
#include <QWidget>

class NahledWidget : public QWidget {
    Q_OBJECT
public:
    explicit NahledWidget(QWidget* parent = nullptr);

    // `svg` is the vector form of a metafile picture, empty for others.
    void setPicture(const QImage& image, const QByteArray& svg = {});
    void clear();
    // The picture as loaded, before fitting.
    const QImage& picture() const { return m_image; }
    bool hasPicture() const { return !m_image.isNull(); }
    const QByteArray& svg() const { return m_svg; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void fit();

    QImage m_image;
    QByteArray m_svg;
    QPixmap m_fitted;
};
