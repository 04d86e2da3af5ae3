/*
 * Taking the path or the descriptor swaps in its empty value under the lock, so one caller alone
 * gets it and a second take sees an empty string or -1.
 */
#include "net/transfer_hand_over.h"

#include <unistd.h>

#include <utility>

TransferHandOver::~TransferHandOver()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TransferHandOver::setTemp(int fd, std::string path)
{
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_tempPath = std::move(path);
}

std::string TransferHandOver::takePath()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_tempPath, {});
}

int TransferHandOver::takeFd()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_fd, -1);
}

void TransferHandOver::discard()
{
    const std::string path = takePath();
    if (!path.empty())
        ::unlink(path.c_str());
}

void TransferHandOver::drop()
{
    // The name goes while the descriptor still holds the file's lock; closing first would let
    // remove_stale_temp_files find it unlocked.
    discard();
    const int fd = takeFd();
    if (fd >= 0)
        ::close(fd);
}

void TransferHandOver::fail(FailureReason why)
{
    std::lock_guard lock(m_mutex);
    if (m_reason.isNone())
        m_reason = std::move(why);
}

void TransferHandOver::replaceReason(FailureReason why)
{
    std::lock_guard lock(m_mutex);
    m_reason = std::move(why);
}

FailureReason TransferHandOver::reason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}
