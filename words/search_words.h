#pragma once
// The words of "Najít poslední obrázek", in the window and on the command line.

#include "job/search_outcome.h"

#include <QString>

// "Hledá se poslední obrázek: zkouší se číslo 017"
QString searchAskingText(const QString& number);
// "Poslední obrázek: č. 120 (dotazů: 9)"
QString searchFoundText(const EndSearchOutcome& o);
// "První obrázek na serveru není." or "Poslední obrázek se nepodařilo najít." and why, lines apart by "\r".
QString searchFailedText(const EndSearchOutcome& o);
