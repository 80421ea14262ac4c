// Whole-file reads and writes of the file service, with the texts the page shows on failure.
// `at` is the judged resolution (see judgePath): files are opened and made through the folder it
// holds, never by a path the kernel would walk again. `given` is the path as the page gave it and
// is what the texts name. Only regular files are read or replaced: a folder, a pipe, a device or a
// socket fails at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
void writeWholeFile(ResolvedPath at, std::string_view given, std::string_view bytes, const WriteOptions& options = {});

// writeWholeFile in steps, for content that arrives in pieces: the new file is made at once, the
// pieces are written into it at their places as they come, and commit() puts it in place. Making
// one runs every check writeWholeFile makes before it writes a byte and throws its FileError; until
// commit() nothing shows at the target, and a StagedWrite dropped before then leaves nothing
// behind (a new file with a name, where the file system has no unnamed ones, is removed).
class StagedWrite {
public:
    StagedWrite(ResolvedPath at, std::string given, const WriteOptions& options);
    StagedWrite(StagedWrite&&) noexcept;
    ~StagedWrite();

    // `bytes` at `offset` of the new content (an append's kept bytes come before offset 0). Several
    // threads may write at once, each at places of its own. Throws FileError.
    void write(std::size_t offset, std::string_view bytes);

    // Flushes the new file to disk and gives it the target's name, once every piece is written.
    // Throws FileError.
    void commit();

private:
    struct Staged;
    std::unique_ptr<Staged> staged_;
};

}  // namespace pelmora
