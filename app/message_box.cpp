#include "app/message_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

message_box::Hook g_hook;
message_box::AnswerHook g_answer;

// A box of our own rather than QMessageBox: that one wraps any line wider
// than the screen allows it, which breaks the instructions' laid-out lines
// on a 1024-pixel screen. Without buttons of its own it has "OK".
int showBox(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon, const QStringList& buttons)
{
    QDialog box(parent);
    box.setWindowTitle(caption);
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QGridLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(16);
    if (icon != BoxIcon::None) {
        const auto standard = icon == BoxIcon::Error      ? QStyle::SP_MessageBoxCritical
                              : icon == BoxIcon::Question ? QStyle::SP_MessageBoxQuestion
                                                          : QStyle::SP_MessageBoxInformation;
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
    auto* row = new QDialogButtonBox(&box);
    if (buttons.isEmpty()) {
        row->setStandardButtons(QDialogButtonBox::Ok);
        QObject::connect(row, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    }
    const int escape = int(buttons.size()) - 1;
    for (int i = 0; i < buttons.size(); ++i) {
        // Roles let the desktop's style order them; Escape and the title
        // bar's close reject, which is the last button's answer.
        const auto role = i == escape ? QDialogButtonBox::RejectRole
                          : i == 0    ? QDialogButtonBox::AcceptRole
                                      : QDialogButtonBox::ActionRole;
        QPushButton* b = row->addButton(buttons[i], role);
        if (i == 0)
            b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &box, [&box, i] { box.done(i + 1); });
    }
    layout->addWidget(row, 1, 0, 1, 2);
    // Results count the buttons from 1: 0 is Escape's and the close button's.
    const int chosen = box.exec();
    return chosen > 0 ? chosen - 1 : escape;
}

} // namespace

namespace message_box {

void setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void show(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon)
{
    if (g_hook) {
        g_hook({caption, text, icon, {}});
        return;
    }
    showBox(parent, caption, text, icon, {});
}

void setAnswerHook(AnswerHook hook)
{
    g_answer = std::move(hook);
}

int ask(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon, const QStringList& buttons)
{
    const MessageBoxCall call{caption, text, icon, buttons};
    if (g_hook) {
        g_hook(call);
        return g_answer ? g_answer(call) : int(buttons.size()) - 1;
    }
    return showBox(parent, caption, text, icon, buttons);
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
