#pragma once
// The words that end a job: its box, for the window and the command line alike.

#include "job/image_event.h"

#include <QString>

struct ClosingBox {
    enum class Kind { None, Information, Error };
    Kind kind = Kind::None;
    QString text;   // lines apart by "\n"
    bool offerCopies = false;   // copies of earlier pictures were not saved: they can be
};

// The button of the closing box that saves the copies: "Uložit i stejné".
QString saveCopiesButton();

// "Všechny obrázky byly staženy.", the summary with the first failure's reason,
// "Při stahování nastala chyba.", or an update's sentence; none after Stop.
ClosingBox closingBox(const JobOutcome& o);
