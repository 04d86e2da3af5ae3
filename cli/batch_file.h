#pragma once
// A batch file: one series a line, FIRST LAST and options spelled as on the
// command line. "#" at the start of a word begins a comment, a line ending in
// "\" goes on on the next one, and a word may be quoted with '…' or "…" (a
// folder with spaces).

#include <QString>
#include <QStringList>

#include <vector>

struct BatchLine {
    int number = 0;      // the line of the file it starts on, from 1
    QStringList args;
    QString error;       // why the line cannot be read; args are then empty

    bool operator==(const BatchLine&) const = default;
};

// The lines that hold a series, in order; blank and comment lines are left out.
std::vector<BatchLine> read_batch(const QString& text);
