#pragma once
// A whole file read through its descriptor, so that a failure keeps the
// system's error number: its words come from a table, not from strerror or
// Qt's English.

#include <QByteArray>
#include <QString>

// Reads the file at `path` into `into` (its buffer reused). Returns 0, or
// the error number: EISDIR for a folder.
int read_whole_file(const QString& path, QByteArray& into);
