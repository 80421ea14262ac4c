#pragma once
// Failure reports: which thread failed, where, and why, on standard error.

#include <source_location>
#include <string>

namespace pelmora {

inline constexpr int kFailureExitCode = 101;

void reportFailure(const char* thread, const std::string& text,
                   std::source_location where = std::source_location::current());

[[noreturn]] void failStartup(const std::string& text, std::source_location where = std::source_location::current());

}  // namespace pelmora
