#pragma once
// How the program ends once its job or its window is done.

// Returns `rc` once every transfer has ended. A cancelled transfer ends within
// milliseconds; one that does not (a disk that hangs) is not waited for: the
// process ends at once with `rc`.
int leave(int rc);
