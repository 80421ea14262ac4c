// Whole-file reads and writes of the file service, with the texts the page shows on failure.
// `at` is the judged resolution (see judgePath): files are opened and made through the folder it
// holds, never by a path the kernel would walk again. `given` is the path as the page gave it and
// is what the texts name. Only regular files are read or replaced: a folder, a pipe, a device or a
// socket fails at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/files/real_location.h"

namespace pelmora {

std::vector<std::uint8_t> readWholeFile(const ResolvedPath& at, std::string_view given);

struct WriteOptions {
    bool create = true;      // make the file when it is missing
    bool createNew = false;  // fail when it exists
    bool append = false;     // keep what the file holds and add the bytes after it
};

// Writes `bytes` as the file's whole content, without ever leaving a half-written file: the bytes
// go to a new file in the target's own folder (unnamed where the file system allows, so that a
// write killed part-way leaves nothing), which is flushed to disk and then takes the target's name.
// The target keeps its permission bits (and, where we may, its owner); a path that reached the
// target through a link still does, since `at` is the link's destination. A file in a folder where
// no new file may be made cannot be replaced that way and is not written at all.
void writeWholeFile(const ResolvedPath& at, std::string_view given, std::string_view bytes,
                    const WriteOptions& options = {});

}  // namespace pelmora
