#include "fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <stdexcept>

QByteArray make_picture(const char* format, QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::white);   // orientation mark
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format, 90))
        throw std::runtime_error(std::string("cannot write ") + format);
    return bytes;
}

QByteArray make_jpeg(QSize size, QColor color)
{
    return make_picture("JPEG", size, color);
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
