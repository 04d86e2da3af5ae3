#pragma once
// Temporary files beside a download's target: hidden, of a fixed short name,
// and locked for as long as a process writes them, so that a later job can
// tell the ones a killed program left behind.

#include <QString>

#include <string>

// Both open the file for reading too: the received picture is checked by
// its descriptor before it takes its name.
// Creates `dir` + ".pixlovec-" + 8 random [a-z0-9] + ".part" exclusively,
// readable and writable as the umask allows, and holds flock(LOCK_EX) on it
// through the returned descriptor. `dir` is empty or ends with "/". Returns
// the descriptor and sets `path`, or -1 with errno set.
int create_temp_file(const std::string& dir, std::string& path);

// The folder part of `path` with its trailing "/", or empty for a bare name.
std::string folder_of(const std::string& path);

// Opens the file a download is written to before it replaces its target:
// where the file system allows, one with no name at all, which nothing can
// see or leave behind (`path` comes back empty); elsewhere a named one, as
// create_temp_file makes. Returns the descriptor, or -1 with errno set.
int open_temp_file(const std::string& dir, std::string& path);

// Gives the finished file of open_temp_file its target's name, replacing
// any file of that name at once; the target is on the same file system.
// Returns 0, or the errno of the failure (a named file then stays, for the
// caller to remove).
int publish_temp_file(int fd, const std::string& path, const std::string& target);

// Tests see the named files by turning the unnamed ones off.
void use_unnamed_temp_files(bool on);

// Whether `name` (no folder) is one of our temporary names.
bool is_temp_file_name(const QString& name);

// Removes the temporary files of ours in `folder` (not its subfolders) that
// no live process holds locked; returns how many. Errors are ignored.
int remove_stale_temp_files(const QString& folder);
