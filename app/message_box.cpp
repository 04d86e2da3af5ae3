#include "app/message_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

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
    // A box of our own rather than QMessageBox: that one wraps any line wider
    // than the screen allows it, which breaks the instructions' laid-out lines
    // on a 1024-pixel screen.
    QDialog box(parent);
    box.setWindowTitle(caption);
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QGridLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(16);
    if (icon != BoxIcon::None) {
        const auto standard = icon == BoxIcon::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        auto* picture = new QLabel(&box);
        picture->setPixmap(box.style()->standardIcon(standard, nullptr, &box).pixmap(size, size));
        layout->addWidget(picture, 0, 0, Qt::AlignTop);
    }
    // Lines are joined by a carriage return alone, which a label does not break on.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto* label = new QLabel(shown, &box);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Text laid out in lines keeps its lines; a single long message may wrap.
    label->setWordWrap(!shown.contains(QLatin1Char('\n')) && shown.size() > 80);
    label->setMinimumWidth(label->wordWrap() ? 360 : 0);
    layout->addWidget(label, 0, icon != BoxIcon::None ? 1 : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons, 1, 0, 1, 2);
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

bool ask(QWidget* parent, const QString& caption, const QString& text)
{
    if (g_hook) {
        g_hook({caption, text, BoxIcon::None});
        return true;
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* ano = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
    box.setDefaultButton(box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole));
    box.exec();
    return box.clickedButton() == ano;
}

} // namespace message_box
