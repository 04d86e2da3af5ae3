/*
 * Turns a range in seconds into one random whole number of milliseconds.
 */
#include "job/pauza.h"

#include <algorithm>
#include <cmath>

int pauza_ms(double od, double po, std::mt19937& nahoda)
{
    const int a = int(std::lround(std::max(0.0, od) * 1000));
    // The distribution needs its lower bound first, so a smaller maximum is raised: 2 and 1 give
    // exactly 2000.
    const int b = std::max(a, int(std::lround(std::max(0.0, po) * 1000)));
    if (b == 0)
        return 0;
    return std::uniform_int_distribution<int>(a, b)(nahoda);
}
