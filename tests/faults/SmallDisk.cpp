// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace faults {

namespace {

// Mounts a size-capped tmpfs over a directory, uses up and frees its space through one filler
// file, and switches it between read-only and writable by remounting. The destructor detaches the
// mount, and failed system calls elsewhere become exceptions carrying the errno text.
constexpr unsigned long MountFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC;

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

SmallDisk::SmallDisk(const std::filesystem::path& dir, std::size_t bytes) : dir_(dir) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MountFlags, options.c_str()) != 0) {
        if (errno == EPERM || errno == EACCES)
            throw MountRefused("mounting a tmpfs is not allowed here: " +
                               std::string(std::strerror(errno)));
        throw Failure("cannot mount a tmpfs on " + dir_.string());
    }
}

// MNT_DETACH unhooks the mount at once, even while files on it are open.
SmallDisk::~SmallDisk() {
    ::umount2(dir_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    const std::string filler = (dir_ / FillerName).string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure("cannot create " + filler);
    // Down to single bytes, so that not even the tail of a page is left.
    const std::vector<char> chunk(4096, 'f');
    // Each ENOSPC halves the size: 4096, 2048, down to 1, then 1 / 2 gives 0 and ends the loop.
    // After a successful write the same size is tried again.
    for (std::size_t size = chunk.size(); size > 0;) {
        if (::write(fd, chunk.data(), size) < 0) {
            if (errno != ENOSPC) {
                ::close(fd);
                throw Failure("cannot fill " + dir_.string());
            }
            size /= 2;
        }
    }
    ::close(fd);
}

void SmallDisk::empty() {
    std::filesystem::remove(dir_ / FillerName);
}

void SmallDisk::setReadOnly(bool readOnly) {
    // A remount replaces the mount's flags, so leaving out MountFlags would drop nosuid, nodev and
    // noexec.
    const unsigned long flags = MS_REMOUNT | MountFlags | (readOnly ? MS_RDONLY : 0);
    if (::mount(nullptr, dir_.c_str(), nullptr, flags, nullptr) != 0)
        throw Failure("cannot remount " + dir_.string());
}

} // namespace faults
