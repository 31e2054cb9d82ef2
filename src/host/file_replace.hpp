// Replacing a file so that a crash or power loss mid-write never leaves it
// truncated: write beside it, flush, rename over it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/error.hpp"

namespace plenora::host {

// The whole file, or none when it cannot be opened or read, is not a regular
// file (a FIFO, a device, a folder) or holds more than max_bytes. Never waits
// for a writer.
std::optional<std::string> read_text_file(const std::filesystem::path& path,
                                          std::size_t max_bytes = 16u << 20);

// The steps of a replace that can leave the old file damaged if done in
// place. The system's by default; tests substitute failing ones.
class FileReplaceSteps {
public:
    virtual ~FileReplaceSteps() = default;
    // Flushes an open file's data and size to the disk.
    virtual Result<void> sync(int descriptor);
    // Puts from in the place of to in one step.
    virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
    // A fresh random part for a temporary file's name.
    virtual std::string unique_suffix();
};

// Writes text to a temporary file beside path, flushes it and renames it over
// path. On any failure the old file is left as it was and the temporary file
// is removed. Creates the folder, with its parents, when missing. An existing
// file we may not write is refused, not replaced. The temporary file's name
// is new for every write (<name>.<random>.tmp, made exclusively, never
// through a link), so two writers at once never write into one file.
Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          FileReplaceSteps& steps);

}  // namespace plenora::host
