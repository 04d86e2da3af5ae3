#include "app/message_box.h"

#include <QMessageBox>

namespace {
message_box::Hook g_hook;
}

namespace message_box {

void setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void show(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon)
{
    if (g_hook) {
        g_hook({caption, text, icon});
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // Lines are joined by a carriage return alone, which a label does not break on.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(icon == BoxIcon::Error         ? QMessageBox::Critical
                : icon == BoxIcon::Information ? QMessageBox::Information
                                               : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showError(QWidget* parent, const QString& message)
{
    show(parent, QStringLiteral("Pixlovec"), withFullStop(message), BoxIcon::Error);
}

} // namespace message_box
