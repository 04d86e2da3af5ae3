#pragma once
// Every box the program shows goes through here, so tests can read the texts
// instead of hanging on a modal dialog.

#include <QString>

#include <functional>

class QWidget;

enum class BoxIcon { None, Information, Error };

struct MessageBoxCall {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
};

namespace message_box {

using Hook = std::function<void(const MessageBoxCall&)>;

// With a hook set, boxes are handed to it and not shown.
void setHook(Hook hook);

void show(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon);

// The application's error box: captioned "Pixlovec", the message with a full
// stop added when its last character sorts after ".".
void showError(QWidget* parent, const QString& message);

QString withFullStop(const QString& message);

// A question with "Ano" and "Ne"; true for "Ano". With a hook set, the hook
// gets it and the answer is "Ano".
bool ask(QWidget* parent, const QString& caption, const QString& text);

} // namespace message_box
