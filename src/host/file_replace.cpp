#include "host/file_replace.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plenora::host {

namespace {

#ifdef _WIN32
int open_for_writing(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const char* data, std::size_t size) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    return _write(fd, data, chunk);
}
int close_file(int fd) { return _close(fd); }
#else
int open_for_writing(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}
int close_file(int fd) { return ::close(fd); }
#endif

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

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(text).str();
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

Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          FileReplaceSteps& steps) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail("cannot create the folder: " + error.message());

    // Same folder, so the rename never crosses file systems. A temporary file
    // left by a crash is simply overwritten next time.
    auto temporary = path;
    temporary += ".tmp";
    const int fd = open_for_writing(temporary);
    if (fd < 0)
        return fail("cannot create the temporary file: " + std::generic_category().message(errno));

    auto written = write_all(fd, text);
    if (written) written = steps.sync(fd);
    const bool closed = close_file(fd) == 0;
    if (written && !closed) written = fail("cannot close the temporary file");
    if (written) written = steps.rename(temporary, path);
    if (!written) std::filesystem::remove(temporary, error);
    return written;
}

}  // namespace plenora::host
