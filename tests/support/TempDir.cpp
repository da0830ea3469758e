// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace testing_support {

// Gives tests scratch directories, whole-file reads and writes, a scoped write lock on a
// directory, and a stamp for spotting file changes. The two directory classes act in the
// constructor and undo it in the destructor, so a ReadOnlyDir on a TempDir must end first, or
// removal can meet an immutable directory. Failed set-up throws.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skarrow-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Entries cannot be removed from a directory its owner may not write, so access comes back
    // first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::filesystem::path& file) {
    // Opening at the end makes tellg() the file's size; a file that cannot be opened reads as
    // empty.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

ReadOnlyDir::ReadOnlyDir(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
    if (geteuid() == 0)
        setImmutable(true);
}

ReadOnlyDir::~ReadOnlyDir() {
    // The flag goes first: an immutable directory refuses permission changes, even from root.
    if (immutable_)
        setImmutable(false);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
}

void ReadOnlyDir::setImmutable(bool on) {
    const int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + dir_.string());
    int flags = 0;
    // Reading the flags first keeps the others as they were; if that fails, nothing is set.
    const bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    ioctl(fd, FS_IOC_SETFLAGS,
                          &(flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL)) == 0;
    close(fd);
    if (!ok)
        throw std::runtime_error("cannot make " + dir_.string() + " read-only for root");
    immutable_ = on;
}

Stamp stampOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(file.c_str(), &st)) << file;
    // Whole nanoseconds: 2 s and 5 ns give 2000000005.
    return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

} // namespace testing_support
