/*
 * Opens tun devices as non-blocking descriptors, in the caller's network namespace or in another
 * one. For the other one, the calling thread moves there, opens the device the ordinary way and
 * moves back; a failure at any step comes out as -1 with the error text set.
 */
#include "tun_device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::string sys_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

int open_tun(const std::string& name, std::string& error)
{
    // IFNAMSIZ is 16 with the closing zero, so 15 characters is the longest name. This also bounds
    // the memcpy below, which leaves the terminator to the zeroed ifr.
    if (name.size() >= IFNAMSIZ) {
        error = "interface name too long: " + name;
        return -1;
    }
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = sys_error("open /dev/net/tun");
        return -1;
    }
    ifreq ifr {};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::memcpy(ifr.ifr_name, name.c_str(), name.size());
    if (::ioctl(fd, TUNSETIFF, &ifr) != 0) {
        // The text comes first: close may overwrite errno.
        error = sys_error("TUNSETIFF " + name);
        ::close(fd);
        return -1;
    }
    return fd;
}

int open_tun_in(const std::string& netnsPath, const std::string& name, std::string& error)
{
    // setns moves only the calling thread, so the way back is that thread's own namespace, opened
    // before the move.
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (home < 0 || there < 0) {
        error = sys_error(home < 0 ? std::string("open own network namespace") : "open " + netnsPath);
        if (home >= 0)
            ::close(home);
        if (there >= 0)
            ::close(there);
        return -1;
    }
    int fd = -1;
    if (::setns(there, CLONE_NEWNET) != 0) {
        error = sys_error("setns " + netnsPath);
    } else {
        fd = open_tun(name, error);
        if (::setns(home, CLONE_NEWNET) != 0) {
            // Packets would be read from the wrong side: give up.
            error = sys_error("setns back to own namespace");
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    ::close(home);
    ::close(there);
    return fd;
}
