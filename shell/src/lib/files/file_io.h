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

#include "shell/src/lib/files/descriptor.h"
#include "shell/src/lib/files/real_location.h"

namespace pelmora {

// The most one read takes into memory, and the rule the refusal of a larger file states.
struct ReadBound {
    std::size_t bytes;
    const char* rule;
};

// An image read (an import, an opened project's images, a cover image). The engine takes no picture
// of more than 150,000,000 pixels, but that bounds the file only above 1 GiB: at the cap a 16-bit
// RGBA PNG, the widest samples the import takes, stored without compression holds 8 bytes a pixel,
// 1,200,000,000 bytes (more with its row filters, block and chunk headers, and any file may carry
// more besides its pixels), against 1 GiB = 1,073,741,824 bytes. So 1 GiB, the smaller, bounds it.
inline constexpr ReadBound imageRead{std::size_t{1} << 30, "an image file may be at most 1 GiB (1073741824 bytes)"};
// A project text names its images and holds no image data: 256 MiB is far beyond any real one.
inline constexpr ReadBound projectRead{std::size_t{256} << 20,
                                       "a project file may be at most 256 MiB (268435456 bytes)"};

// The file's bytes. A file larger than `bound` fails before a byte is read, with "file too large at
// path: " `given` " — " its size " bytes, and " the bound's rule; so does one that grows past it
// while it is read.
std::vector<std::uint8_t> readWholeFile(const ResolvedPath& at, std::string_view given, const ReadBound& bound);

// A regular file opened for a whole read, and its size when it was opened.
struct FileToRead {
    Descriptor fd;
    std::uint64_t size = 0;
};

// readWholeFile up to the read itself: every check it makes before it reads a byte (the bound on
// the size it is opened with among them), with the same texts, for a transport that reads the
// file where its bytes are wanted.
FileToRead openWholeFile(const ResolvedPath& at, std::string_view given, const ReadBound& bound);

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

    // The new file, for pieces written into it by other means, at their places from offset 0 of
    // the new content; -1 for an append, whose kept bytes come first.
    int descriptor() const;

private:
    struct Staged;
    std::unique_ptr<Staged> staged_;
};

}  // namespace pelmora
