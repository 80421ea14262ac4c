#pragma once
// Failure reports: which thread failed, where, and why, on standard error.

#include <exception>
#include <source_location>
#include <string>

namespace pelmora {

inline constexpr int kFailureExitCode = 101;

void reportFailure(const char* thread, const std::string& text,
                   std::source_location where = std::source_location::current());

[[noreturn]] void failStartup(const std::string& text, std::source_location where = std::source_location::current());

// Runs `work` inside a callback of the main loop, which no exception may leave (it would end the
// application, and the book with it): one that comes is reported as `what` failing, and the
// application goes on.
template <class Work>
void withinCallback(const char* what, Work&& work,
                    std::source_location where = std::source_location::current()) noexcept {
    try {
        work();
    } catch (const std::exception& e) {
        reportFailure("main", std::string(what) + " failed: " + e.what(), where);
    } catch (...) {
        reportFailure("main", std::string(what) + " failed", where);
    }
}

}  // namespace pelmora
