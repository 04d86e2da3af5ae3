#include "cli/batch_file.h"

std::vector<BatchLine> read_batch(const QString& text)
{
    std::vector<BatchLine> lines;
    BatchLine line;
    QString word;
    bool in_word = false;
    QChar quote;           // the quote the current word is inside, if any
    int physical = 1;
    line.number = 1;

    auto end_word = [&] {
        if (in_word)
            line.args << word;
        word.clear();
        in_word = false;
    };
    auto end_line = [&] {
        end_word();
        if (!line.args.isEmpty() || !line.error.isEmpty()) {
            if (!line.error.isEmpty())
                line.args.clear();
            lines.push_back(line);
        }
        line = BatchLine{};
        line.number = physical + 1;
        quote = QChar();
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            if (!quote.isNull() && line.error.isEmpty())
                line.error = QStringLiteral("neukončené uvozovky %1").arg(quote);
            end_line();
            ++physical;
            continue;
        }
        if (!line.error.isEmpty())
            continue;
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            if (quote.isNull() && (next == QLatin1Char('\n') || (next == QLatin1Char('\r') && i + 2 < text.size()
                                                                 && text.at(i + 2) == QLatin1Char('\n')))) {
                // Goes on on the next line; a word does not join across it.
                end_word();
                i += next == QLatin1Char('\r') ? 2 : 1;
                ++physical;
                continue;
            }
            if (!next.isNull() && next != QLatin1Char('\n')) {
                word += next;
                in_word = true;
                ++i;
                continue;
            }
            word += c;
            in_word = true;
            continue;
        }
        if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            in_word = true;
            continue;
        }
        if (c.isSpace()) {
            end_word();
            continue;
        }
        if (c == QLatin1Char('#') && !in_word) {
            // To the end of the line; a "\" there does not continue it.
            while (i + 1 < text.size() && text.at(i + 1) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        word += c;
        in_word = true;
    }
    if (!quote.isNull() && line.error.isEmpty())
        line.error = QStringLiteral("neukončené uvozovky %1").arg(quote);
    end_line();
    return lines;
}
