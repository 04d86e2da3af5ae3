/*
 * An event filter for number fields that judges each key press by its shortcut, its key and then
 * its character.
 */
#include "app/digit_filter.h"

#include <QKeyEvent>

// Compares with ASCII digits, as QChar::isDigit() would also accept those of other scripts.
bool DigitFilter::passes(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(8);
}

bool DigitFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Tested before the character, because a shortcut such as Shift+Insert may carry no text.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo)
        || key->matches(QKeySequence::Redo))
        return true;
    // Tab and Shift+Tab carry a tab character, yet they move the focus on.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;   // navigation keys carry no character
    // Ctrl with a digit is a shortcut, not typing.
    const bool control = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (control || !passes(text.front()))
        return true;
    return false;
}
