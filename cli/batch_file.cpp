/*
 * Splits the text of a batch into lines of words, one character at a time. read() steps through
 * the text and take() decides by the open quote what a character means; comments and backslashes
 * move the position on past what they used up. Characters gather in a word, endWord() moves it to
 * the current line, and endLine() stores that line and resets the state for the next.
 */
#include "cli/batch_file.h"

namespace {

// Reads the text a character at a time, as a shell splits words.
class BatchReader {
public:
    explicit BatchReader(const QString& text) : m_text(text) { m_line.number = 1; }

    std::vector<BatchLine> read()
    {
        for (m_i = 0; m_i < m_text.size(); ++m_i)
            take(m_text.at(m_i));
        // The last line may lack a line feed, so it is closed here as newline() would.
        unclosedQuote();
        endLine();
        return std::move(m_lines);
    }

private:
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }

    void take(QChar c)
    {
        // Tested before the quotes: a quote left open ends with its line as an error and cannot
        // swallow the next one.
        if (c == QLatin1Char('\n'))
            return newline();
        if (!m_line.error.isEmpty())
            return;
        // Single quotes come before the backslash and double quotes after it, so '\' holds a plain
        // backslash while "\"" holds a quote.
        if (m_quote == QLatin1Char('\''))
            return inQuotes(c);
        if (c == QLatin1Char('\\'))
            return backslash();
        if (m_quote == QLatin1Char('"'))
            return inQuotes(c);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            m_quote = c;
            // Set at the opening quote, so that "" gives an empty argument.
            m_inWord = true;
        } else if (c.isSpace()) {
            endWord();
        } else if (c == QLatin1Char('#') && !m_inWord) {
            // To the end of the line; a "\" there does not continue it.
            while (m_i + 1 < m_text.size() && m_text.at(m_i + 1) != QLatin1Char('\n'))
                ++m_i;
        } else {
            add(c);
        }
    }

    void newline()
    {
        unclosedQuote();
        endLine();
        ++m_physical;
    }

    void inQuotes(QChar c)
    {
        if (c == m_quote)
            m_quote = QChar();
        else
            m_word += c;
    }

    void backslash()
    {
        const QChar next = at(m_i + 1);
        const bool crlf = next == QLatin1Char('\r') && at(m_i + 2) == QLatin1Char('\n');
        if (m_quote.isNull() && (next == QLatin1Char('\n') || crlf)) {
            // Goes on on the next line; a word does not join across it.
            endWord();
            // Stops on the line feed, which the loop in read() then steps over. newline() is not
            // called, and the line keeps the number it started with.
            m_i += crlf ? 2 : 1;
            ++m_physical;
        } else if (!next.isNull() && next != QLatin1Char('\n')) {
            add(next);
            ++m_i;
        } else {
            // Last in the text, or before a line feed inside double quotes, the backslash stands
            // for itself.
            add(QLatin1Char('\\'));
        }
    }

    void add(QChar c)
    {
        m_word += c;
        m_inWord = true;
    }

    void unclosedQuote()
    {
        if (!m_quote.isNull() && m_line.error.isEmpty())
            m_line.error = QStringLiteral("neukončené uvozovky %1").arg(m_quote);
    }

    void endWord()
    {
        if (m_inWord)
            m_line.args << m_word;
        m_word.clear();
        m_inWord = false;
    }

    void endLine()
    {
        endWord();
        // Blank lines are dropped, but one with an error is kept, without its words, so that it
        // can be reported.
        if (!m_line.args.isEmpty() || !m_line.error.isEmpty()) {
            if (!m_line.error.isEmpty())
                m_line.args.clear();
            m_lines.push_back(m_line);
        }
        m_line = BatchLine{};
        // newline() raises the count only after this call, hence the 1 added here.
        m_line.number = m_physical + 1;
        m_quote = QChar();
    }

    const QString& m_text;
    qsizetype m_i = 0;
    std::vector<BatchLine> m_lines;
    BatchLine m_line;
    QString m_word;
    bool m_inWord = false;
    QChar m_quote;   // the quote the current word is inside, if any
    int m_physical = 1;
};

} // namespace

std::vector<BatchLine> read_batch(const QString& text)
{
    return BatchReader(text).read();
}
