#pragma once
// Real picture files for the tests, made with Qt's own writers.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

QByteArray make_jpeg(QSize size, QColor color = Qt::red);
QByteArray make_picture(const char* format, QSize size, QColor color = Qt::blue);
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

// A 200x100 metafile with a red rectangle on it.
QByteArray make_emf();
QByteArray make_wmf();

// `data` as a gzip stream (Content-Encoding: gzip).
QByteArray make_gzip(const QByteArray& data);
