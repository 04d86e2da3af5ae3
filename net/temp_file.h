#pragma once
// Temporary files beside a download's target: hidden, of a fixed short name,
// and locked for as long as a process writes them, so that a later job can
// tell the ones a killed program left behind.

#include <QString>

#include <string>

// Creates `dir` + ".pixlovec-" + 8 random [a-z0-9] + ".part" exclusively,
// readable and writable as the umask allows, and holds flock(LOCK_EX) on it
// through the returned descriptor. `dir` is empty or ends with "/". Returns
// the descriptor and sets `path`, or -1 with errno set.
int create_temp_file(const std::string& dir, std::string& path);

// Whether `name` (no folder) is one of our temporary names.
bool is_temp_file_name(const QString& name);

// Removes the temporary files of ours in `folder` (not its subfolders) that
// no live process holds locked; returns how many. Errors are ignored.
int remove_stale_temp_files(const QString& folder);
