#pragma once
// Real picture files for the tests, made with Qt's own writers.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

QByteArray make_jpeg(QSize size, QColor color = Qt::red);
QByteArray make_picture(const char* format, QSize size, QColor color = Qt::blue);
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

// The files downloads are being written to in `dir`: named ones
// (".pixlovec-….part"), and unnamed ones this process holds open there.
QStringList temp_files(const QString& dir);

// A 200x100 metafile with a red rectangle on it.
QByteArray make_emf();
QByteArray make_wmf();

// `data` as a gzip stream (Content-Encoding: gzip).
QByteArray make_gzip(const QByteArray& data);
