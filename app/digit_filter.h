#pragma once
// Lets only digits and Backspace be typed into a field, and Tab move on from
// it; the paste shortcut is discarded too, as any other character. Pasting
// from the context menu still reaches the field's change rule.

#include <QObject>

class DigitFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a typed character may pass.
    static bool passes(QChar c);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
