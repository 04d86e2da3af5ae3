#pragma once
// libcurl's global set-up for a test program, done once as main() does it.

// True when libcurl is set up; the first call sets it up, before any test
// starts a transfer thread.
bool libcurl_ready();
