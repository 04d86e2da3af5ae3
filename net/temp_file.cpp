#include "net/temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

int create_temp_file(const std::string& prefix, std::string& path)
{
    static thread_local std::mt19937_64 rng {std::random_device {}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 8; ++i)
            candidate += alphabet[rng() % 36];
        candidate += ".part";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int remove_stale_temp_files(const QString&) { return 0; }
