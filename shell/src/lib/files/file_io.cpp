#include "shell/src/lib/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/release_aside.h"

namespace pelmora {

std::string osErrorText(int errnoValue) {
    char buffer[256];
    const char* text = ::strerror_r(errnoValue, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errnoValue) + ")";
}

namespace {

enum class Stage { Open, Read, Write };

std::string lead(Stage stage, std::string_view given) {
    const char* words = stage == Stage::Open   ? "failed to open file at path: "
                        : stage == Stage::Read ? "failed to read file as text at path: "
                                               : "failed to write bytes to file at path: ";
    return words + std::string(given) + " with error: ";
}

[[noreturn]] void fail(Stage stage, std::string_view given, int errnoValue) {
    throw FileError(lead(stage, given) + osErrorText(errnoValue));
}

// A pipe would block the worker until someone writes to it and a device may never end, so only
// regular files are taken. A folder keeps the system's own words, at the stage the page has always
// seen them.
void requireRegularFile(const struct stat& st, std::string_view given, Stage folderStage) {
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) fail(folderStage, given, EISDIR);
    const char* kind = S_ISFIFO(st.st_mode)   ? "a named pipe"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "something else";
    throw FileError(lead(Stage::Open, given) + "not a regular file but " + kind);
}

// The entry `at` names, opened beneath its held folder. O_NOFOLLOW: a link put there since the
// walk is refused (ELOOP), not followed; O_NONBLOCK: a pipe put there does not hold the open.
int openEntry(const ResolvedPath& at, int flags) {
    return ::openat(at.folder.get(), at.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// 0 or the errno of the failing call. Reads straight into `out`, which the file's size presizes,
// and stops once it holds more than `most` bytes.
int readAll(int fd, const struct stat& st, std::vector<std::uint8_t>& out, std::size_t most = SIZE_MAX - 1) {
    std::size_t filled = out.size();
    // One byte beyond the size, so that the end shows without a second buffer.
    out.resize(std::min(filled + static_cast<std::size_t>(st.st_size), most) + 1);
    for (;;) {
        if (filled > most) return 0;
        if (filled == out.size()) out.resize(std::min(filled + (1 << 16), most + 1));
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(filled);
            return n < 0 ? errno : 0;
        }
        filled += static_cast<std::size_t>(n);
    }
}

int writeAllAt(int fd, std::string_view bytes, std::size_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return 0;
}

// The new content's file in the target's folder until it takes the target's name. Unnamed where
// the file system allows (O_TMPFILE), so that a write killed part-way leaves nothing; elsewhere (a
// FAT card, for one) a ".pelmora-….tmp" that a failing write removes and a killed one cannot.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (!name_.empty() && !published_) ::unlinkat(folder_, name_.c_str(), 0);
    }

    // 0 or the errno. The mode leaves the process's umask in force for a file that did not exist.
    int create() {
        fd_ = Descriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd_.valid()) return 0;
        // EISDIR comes from kernels that predate unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
        return nameNew([&](const char* name) {
            fd_ = Descriptor(::openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            return fd_.valid() ? 0 : -1;
        });
    }

    int fd() const { return fd_.get(); }

    // Gives the flushed file the name `target`: 0 or the errno. `replace` false fails with EEXIST
    // where the name is taken.
    int publish(const std::string& target, bool replace) {
        if (name_.empty()) {
            if (linkTo(target.c_str()) == 0) {
                published_ = true;
                return 0;
            }
            if (errno != EEXIST || !replace) return errno;
            // A name of its own first, which the rename then moves over the target in one step.
            if (const int err = nameNew([&](const char* name) { return linkTo(name); })) return err;
        }
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        if (::renameat2(folder_, name_.c_str(), folder_, target.c_str(), flags) != 0) return errno;
        published_ = true;
        return 0;
    }

private:
    // Links the unnamed file into the folder as `name`. Through /proc, as any process may; where it
    // is not mounted, through the descriptor itself, which only a privileged process may.
    int linkTo(const char* name) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
        if (::linkat(AT_FDCWD, self, folder_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != ENOENT) return -1;
        return ::linkat(fd_.get(), "", folder_, name, AT_EMPTY_PATH);
    }

    // Tries fresh random names with `make` (0, or -1 and errno) until one is not taken; 0 or the errno.
    template <class Make>
    int nameNew(Make&& make) {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".pelmora-%016llx.tmp", static_cast<unsigned long long>(random()));
            if (make(name) == 0) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    const int folder_;
    Descriptor fd_;
    std::string name_;  // empty while the file has no name
    bool published_ = false;
};

}  // namespace

void failToOpen(std::string_view given, int errnoValue) { fail(Stage::Open, given, errnoValue); }

namespace {

[[noreturn]] void tooLarge(std::string_view given, std::size_t size, const ReadBound& bound) {
    throw FileError("file too large at path: " + std::string(given) + " — " + std::to_string(size) + " bytes, and " +
                    bound.rule);
}

}  // namespace

FileToRead openWholeFile(const ResolvedPath& at, std::string_view given, const ReadBound& bound) {
    if (at.error != 0) fail(Stage::Open, given, at.error);
    if (!at.exists) fail(Stage::Open, given, ENOENT);
    requireRegularFile(at.entry, given, Stage::Read);
    Descriptor fd(openEntry(at, O_RDONLY));
    if (!fd.valid()) fail(Stage::Open, given, errno);
    // What was opened is checked again: the entry may have been replaced since the walk.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(Stage::Read, given, errno);
    requireRegularFile(st, given, Stage::Read);
    if (static_cast<std::uint64_t>(st.st_size) > bound.bytes)
        tooLarge(given, static_cast<std::size_t>(st.st_size), bound);
    return {std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::vector<std::uint8_t> readWholeFile(const ResolvedPath& at, std::string_view given, const ReadBound& bound) {
    FileToRead file = openWholeFile(at, given, bound);
    struct stat st {};
    st.st_size = static_cast<off_t>(file.size);
    std::vector<std::uint8_t> bytes;
    if (const int err = readAll(file.fd.get(), st, bytes, bound.bytes)) fail(Stage::Read, given, err);
    if (bytes.size() > bound.bytes) {
        // It grew while it was read: its size now, or at least what came.
        const bool known = ::fstat(file.fd.get(), &st) == 0 && static_cast<std::size_t>(st.st_size) > bytes.size();
        tooLarge(given, known ? static_cast<std::size_t>(st.st_size) : bytes.size(), bound);
    }
    return bytes;
}

struct StagedWrite::Staged {
    Staged(ResolvedPath resolved, std::string page, bool once, Descriptor old)
        : at(std::move(resolved)), given(std::move(page)), createNew(once), replaced(std::move(old)) {}
    ResolvedPath at;
    std::string given;
    bool createNew;
    // The file being replaced, held open until the new one has its name: see commit().
    Descriptor replaced;
    NewFile file{at.folder.get()};
    std::size_t kept = 0;  // what an append keeps, ahead of the new bytes
};

StagedWrite::StagedWrite(ResolvedPath at, std::string given, const WriteOptions& options) {
    if (at.error != 0) fail(Stage::Open, given, at.error);
    if (at.exists && options.createNew) fail(Stage::Open, given, EEXIST);
    if (!at.exists && !options.create && !options.createNew) fail(Stage::Open, given, ENOENT);

    struct stat target {};
    std::vector<std::uint8_t> kept;
    Descriptor probe;
    if (at.exists) {
        requireRegularFile(at.entry, given, Stage::Open);
        // Opening the target itself is how a read-only file keeps refusing the write: the rename
        // below would otherwise replace it whatever its permission bits say.
        probe = Descriptor(openEntry(at, options.append ? O_RDWR : O_WRONLY));
        if (!probe.valid()) fail(Stage::Open, given, errno);
        if (::fstat(probe.get(), &target) != 0) fail(Stage::Open, given, errno);
        requireRegularFile(target, given, Stage::Open);
        if (options.append) {
            if (const int err = readAll(probe.get(), target, kept)) fail(Stage::Read, given, err);
        }
    }

    staged_ = std::make_unique<Staged>(std::move(at), std::move(given), options.createNew, std::move(probe));
    NewFile& file = staged_->file;
    // A folder that takes no new file (no write permission, immutable, read-only) fails here: the
    // target could only be rewritten in place, and a failure part-way would leave it half-written.
    if (const int err = file.create()) fail(Stage::Open, staged_->given, err);
    if (staged_->at.exists) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) {
            // Only a privileged process may give a file away; an ordinary one keeps its own.
            [[maybe_unused]] const int ignored = ::fchown(file.fd(), target.st_uid, target.st_gid);
        }
        if (::fchmod(file.fd(), target.st_mode & 07777) != 0) fail(Stage::Write, staged_->given, errno);
    }
    write(0, {reinterpret_cast<const char*>(kept.data()), kept.size()});
    staged_->kept = kept.size();
}

StagedWrite::StagedWrite(StagedWrite&&) noexcept = default;
StagedWrite::~StagedWrite() = default;

void StagedWrite::write(std::size_t offset, std::string_view bytes) {
    const int fd = staged_->file.fd();
    const std::size_t at = staged_->kept + offset;
    if (const int err = writeAllAt(fd, bytes, at)) fail(Stage::Write, staged_->given, err);
    // The disk starts on these bytes now, while later ones are still coming, so that the flush
    // before the new file takes its name has little left to do.
    if (!bytes.empty())
        ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
}

int StagedWrite::descriptor() const { return staged_->kept == 0 ? staged_->file.fd() : -1; }

void StagedWrite::commit() {
    Staged& s = *staged_;
    if (::fsync(s.file.fd()) != 0) fail(Stage::Write, s.given, errno);
    if (const int err = s.file.publish(s.at.name, !s.createNew)) {
        fail(err == EEXIST && s.createNew ? Stage::Open : Stage::Write, s.given, err);
    }
    // The new name itself reaches the disk with the folder.
    Descriptor folder(::openat(s.at.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    // The last hold on a replaced file is where the system frees its blocks, which for a file of
    // tens of megabytes takes about as long as writing it anew: not inside the rename the page
    // waits for.
    if (s.replaced.valid()) releaseAside(std::move(s.replaced));
}

void writeWholeFile(ResolvedPath at, std::string_view given, std::string_view bytes, const WriteOptions& options) {
    StagedWrite staged(std::move(at), std::string(given), options);
    staged.write(0, bytes);
    staged.commit();
}

}  // namespace pelmora
