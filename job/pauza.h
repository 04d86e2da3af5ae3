#pragma once
// The pause before an image, so that a server sees a person's pace rather
// than a program's.

#include <random>

// Milliseconds drawn evenly from [od, po] seconds; 0 when there is no pause.
int pauza_ms(double od, double po, std::mt19937& nahoda);
