#pragma once
// Temporary files that no other writer can share.

#include <string>

// Creates `prefix` + a random tag + ".part" exclusively, readable and
// writable as the umask allows, never executable. Returns the descriptor and
// sets `path`, or -1 with errno set.
int create_temp_file(const std::string& prefix, std::string& path);

#include <QString>
int remove_stale_temp_files(const QString& folder);
