#include "shell/src/lib/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "shell/src/lib/files/file_error.h"

namespace pelmora {

std::string osErrorText(int errnoValue) {
    char buffer[256];
    const char* text = ::strerror_r(errnoValue, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errnoValue) + ")";
}

namespace {

enum class Stage { Open, Read, Write };

[[noreturn]] void fail(Stage stage, std::string_view given, int errnoValue) {
    const char* lead = stage == Stage::Open  ? "failed to open file at path: "
                       : stage == Stage::Read ? "failed to read file as text at path: "
                                              : "failed to write bytes to file at path: ";
    throw FileError(lead + std::string(given) + " with error: " + osErrorText(errnoValue));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close is seen.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// 0 or the errno of the failing call. Reads straight into `out`, which the file's size presizes.
int readAll(int fd, std::vector<std::uint8_t>& out) {
    struct stat st{};
    std::size_t filled = out.size();
    // One byte beyond the size, so that the end shows without a second buffer.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.resize(filled + static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (filled == out.size()) out.resize(filled + (1 << 16));
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(filled);
            return n < 0 ? errno : 0;
        }
        filled += static_cast<std::size_t>(n);
    }
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string folderOf(const std::string& real) {
    const std::size_t slash = real.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
}

// A new file beside the target; O_EXCL so that no other file is ever taken over. The mode leaves
// the process's umask in force for a file that did not exist.
int createSibling(const std::string& folder, std::string& tempPath) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/.pelmora-%016llx.tmp", static_cast<unsigned long long>(random()));
        tempPath = (folder == "/" ? "" : folder) + name;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void writeInPlace(const std::string& real, std::string_view given, std::string_view bytes, const WriteOptions& options) {
    Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (options.append ? O_APPEND : O_TRUNC)));
    if (fd.get() < 0) fail(Stage::Open, given, errno);
    if (const int err = writeAll(fd.get(), bytes)) fail(Stage::Write, given, err);
    if (fd.close() != 0) fail(Stage::Write, given, errno);
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& real, std::string_view given) {
    Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) fail(Stage::Open, given, errno);
    std::vector<std::uint8_t> bytes;
    if (const int err = readAll(fd.get(), bytes)) fail(Stage::Read, given, err);
    return bytes;
}

void writeWholeFile(const std::string& real, std::string_view given, std::string_view bytes, const WriteOptions& options) {
    struct stat target{};
    const bool exists = ::stat(real.c_str(), &target) == 0;
    if (!exists && errno != ENOENT) fail(Stage::Open, given, errno);
    if (exists && options.createNew) fail(Stage::Open, given, EEXIST);
    if (!exists && !options.create && !options.createNew) fail(Stage::Open, given, ENOENT);
    if (exists && S_ISDIR(target.st_mode)) fail(Stage::Open, given, EISDIR);
    if (exists && !S_ISREG(target.st_mode)) return writeInPlace(real, given, bytes, options);

    std::vector<std::uint8_t> kept;
    if (exists) {
        // Opening the target itself is how a read-only file keeps refusing the write: the rename
        // below would otherwise replace it whatever its permission bits say.
        Fd probe(::open(real.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (probe.get() < 0) fail(Stage::Open, given, errno);
        if (options.append) kept = readWholeFile(real, given);
    }

    std::string tempPath;
    Fd temp(createSibling(folderOf(real), tempPath));
    if (temp.get() < 0) {
        // A file that may be written in a folder that may not be: replace its content in place, as
        // the folder leaves no other way.
        if (exists && (errno == EACCES || errno == EPERM)) return writeInPlace(real, given, bytes, options);
        fail(Stage::Open, given, errno);
    }
    auto abandon = [&](int err) {
        ::unlink(tempPath.c_str());
        fail(Stage::Write, given, err);
    };
    if (exists) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) {
            // Only a privileged process may give a file away; an ordinary one keeps its own.
            [[maybe_unused]] const int ignored = ::fchown(temp.get(), target.st_uid, target.st_gid);
        }
        if (::fchmod(temp.get(), target.st_mode & 07777) != 0) abandon(errno);
    }
    if (const int err = writeAll(temp.get(), {reinterpret_cast<const char*>(kept.data()), kept.size()})) abandon(err);
    if (const int err = writeAll(temp.get(), bytes)) abandon(err);
    if (::fsync(temp.get()) != 0) abandon(errno);
    if (temp.close() != 0) abandon(errno);
    if (::rename(tempPath.c_str(), real.c_str()) != 0) abandon(errno);
    // The rename itself reaches the disk with the folder.
    Fd folder(::open(folderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace pelmora
