#pragma once
// The words of an image's state, as the listing and the command line show them.

#include "job/image_event.h"

#include <QString>

// "Stahuje se", "Stažen", "Nelze stáhnout", "Čeká se (1/3)", …
QString statusWord(const ImageEvent& e);
