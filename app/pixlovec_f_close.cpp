// Closing the window, by its title bar, "Ukončit" or Ctrl+Q, while images
// are being downloaded asks first. The termination signals do not ask.

#include "app/message_box.h"
#include "app/pixlovec_f.h"

bool TForm1::confirmClose()
{
    if (!m_job->state().stahovani_bezi)
        return true;
    return message_box::ask(this, QStringLiteral("Pixlovec"), QStringLiteral("Stahování ještě běží. Opravdu skončit?"),
                            BoxIcon::Question, {QStringLiteral("Skončit"), QStringLiteral("Pokračovat")})
           == 0;
}
