#include "host/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plenora::host {

namespace {

#ifdef _WIN32
using FileStatus = struct _stat64;
int open_for_reading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
// CREATE_NEW underneath: an existing name, a link too, is an error.
int create_new(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
bool status_of(int fd, FileStatus& status) { return _fstat64(fd, &status) == 0; }
bool is_regular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
long read_some(int fd, char* data, std::size_t size) {
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long write_some(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int close_file(int fd) { return _close(fd); }
// The read-only attribute is what stops a write on Windows.
bool may_replace(const std::filesystem::path& path) {
    return _waccess(path.c_str(), 2) == 0 || errno == ENOENT;
}
void keep_mode_of(const std::filesystem::path&, int) {}
#else
using FileStatus = struct stat;
int open_for_reading(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO planted at the path never holds us up.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int create_new(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
bool status_of(int fd, FileStatus& status) { return ::fstat(fd, &status) == 0; }
bool is_regular(const FileStatus& status) { return S_ISREG(status.st_mode); }
long read_some(int fd, char* data, std::size_t size) {
    return static_cast<long>(::read(fd, data, size));
}
long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}
int close_file(int fd) { return ::close(fd); }
// The system's verdict, and the user's: root passes every access check, so a
// file with no write bit at all counts as read-only as well.
bool may_replace(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
    return (status.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}
// The new file takes the old one's permissions, not the umask's.
void keep_mode_of(const std::filesystem::path& path, int fd) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) (void)::fchmod(fd, status.st_mode & 07777);
}
#endif

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) (void)close_file(fd_);
    }
    int get() const { return fd_; }
    // Closes now, for a caller that must know whether closing worked.
    bool close() { return close_file(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const long written = write_some(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write the temporary file: " +
                        std::generic_category().message(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// How many fresh names to try before giving up; another name already there
// (a crash's leftover, another writer's file, a planted link) is passed over,
// never removed or opened.
constexpr int temporary_attempts = 16;

int create_temporary(const std::filesystem::path& path, FileReplaceSteps& steps,
                     std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        temporary = path;
        temporary += "." + steps.unique_suffix() + ".tmp";
        const int fd = create_new(temporary);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path,
                                          std::size_t max_bytes) {
    FileDescriptor fd(open_for_reading(path));
    if (fd.get() < 0) return std::nullopt;
    FileStatus status{};
    if (!status_of(fd.get(), status) || !is_regular(status)) return std::nullopt;
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > max_bytes)
        return std::nullopt;

    // The size is only a hint: the file may grow while it is read.
    std::string text;
    char buffer[16384];
    for (;;) {
        const long got = read_some(fd.get(), buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return text;
        if (text.size() + static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<void> FileReplaceSteps::sync(int descriptor) {
#ifdef _WIN32
    if (_commit(descriptor) != 0)
#else
    if (::fsync(descriptor) != 0)
#endif
        return fail("cannot flush the temporary file: " + std::generic_category().message(errno));
    return {};
}

Result<void> FileReplaceSteps::rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) return fail("cannot rename the temporary file: " + error.message());
#ifndef _WIN32
    // Make the new name itself durable; the data already is, so a failure
    // here costs at most the new content after a power loss.
    const int folder = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        (void)::close(folder);
    }
#endif
    return {};
}

std::string FileReplaceSteps::unique_suffix() {
    // The system's randomness, so copies of the program started together
    // never draw the same name.
    std::random_device device;
    const std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          FileReplaceSteps& steps) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail("cannot create the folder: " + error.message());
    // A rename would go through where writing in place would not.
    if (!may_replace(path)) return fail("the file is read-only");

    // Same folder, so the rename never crosses file systems.
    std::filesystem::path temporary;
    FileDescriptor fd(create_temporary(path, steps, temporary));
    if (fd.get() < 0)
        return fail("cannot create the temporary file: " + std::generic_category().message(errno));
    keep_mode_of(path, fd.get());

    auto written = write_all(fd.get(), text);
    if (written) written = steps.sync(fd.get());
    const bool closed = fd.close();
    if (written && !closed) written = fail("cannot close the temporary file");
    if (written) written = steps.rename(temporary, path);
    if (!written) std::filesystem::remove(temporary, error);
    return written;
}

}  // namespace plenora::host
