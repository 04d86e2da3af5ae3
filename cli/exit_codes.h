#pragma once
// The exit codes of a job without a window, as --help and the man page list them.

namespace exit_code {

constexpr int kOk = 0;            // every image saved, or nothing new
constexpr int kSomeFailed = 1;    // some images failed and the job went on (skip)
constexpr int kBadInput = 2;      // options, addresses, the job's input checks
constexpr int kStopped = 3;       // the job stopped at a failure
constexpr int kBatchFailed = 4;   // a batch with some failed lines
constexpr int kSeriesBusy = 5;    // another process is fetching the series
// --check: every file of the series whole is kOk; no such folder, no series
// to check is kBadInput.
constexpr int kNotWhole = 1;      // some files are damaged, placeholders or copies
// 128 + the signal, as shells report it: 130 after Ctrl+C, 143 after SIGTERM.
constexpr int signalled(int sig) { return 128 + sig; }

} // namespace exit_code
