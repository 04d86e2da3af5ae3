/*
 * Gives transfers 500 ms, then flushes stdio, which _exit() would skip.
 */
#include "app/leave.h"

#include "net/http_get_thread.h"

#include <cstdio>
#include <unistd.h>

int leave(int rc)
{
    if (!THTTPGetThread::WaitAllEnded(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        _exit(rc);
    }
    return rc;
}
