// Whole-file reads and writes of the file service, with the texts the page shows on failure.
// `real` is the judged real location (see judgePath); `given` is the path as the page gave it and
// is what the texts name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

std::vector<std::uint8_t> readWholeFile(const std::string& real, std::string_view given);

struct WriteOptions {
    bool create = true;      // make the file when it is missing
    bool createNew = false;  // fail when it exists
    bool append = false;     // keep what the file holds and add the bytes after it
};

// Writes `bytes` as the file's whole content, without ever leaving a half-written file: the bytes
// go to a new file in the target's own folder, which is flushed to disk and then renamed over the
// target. The target keeps its permission bits (and, where we may, its owner); a path that reached
// the target through a link still does, since `real` is the link's destination. A target that is
// no regular file (a device, a pipe) is written in place, as there is nothing to rename over; so is a
// file in a folder where no new file may be made.
void writeWholeFile(const std::string& real, std::string_view given, std::string_view bytes,
                    const WriteOptions& options = {});

}  // namespace pelmora
