#pragma once
// Every box the program shows goes through here, so tests can read the texts
// instead of hanging on a modal dialog.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum class BoxIcon { None, Information, Error, Question };

struct MessageBoxCall {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
    QStringList buttons;   // a box that asks: its buttons in order; empty for a plain "OK"
};

namespace message_box {

using Hook = std::function<void(const MessageBoxCall&)>;

// With a hook set, boxes are handed to it and not shown.
void setHook(Hook hook);

void show(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon);

// Chooses the button of a box that asks: its index in the call's buttons.
using AnswerHook = std::function<int(const MessageBoxCall&)>;
// With a hook set (and the box hook too), a box that asks is answered by it;
// with the box hook alone it is answered with its last button.
void setAnswerHook(AnswerHook hook);

// A box with buttons of its own: the index of the one chosen. The first is
// the default; the last is the answer of Escape and of closing the box.
int ask(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon, const QStringList& buttons);

// The application's error box: captioned "Pixlovec", the message with a full
// stop added when its last character sorts after ".".
void showError(QWidget* parent, const QString& message);

QString withFullStop(const QString& message);

} // namespace message_box
