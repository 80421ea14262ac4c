/*
 * Writes a failure line naming the thread, source file and line, and reason to standard error,
 * flushed at once; failStartup then exits with kFailureExitCode, 101.
 */
#include "shell/src/lib/app/failure.h"

#include <cstdio>
#include <cstdlib>

namespace pelmora {

void reportFailure(const char* thread, const std::string& text, std::source_location where) {
    std::fprintf(stderr, "pelmora: thread '%s' failed at %s:%u: %s\n", thread, where.file_name(),
                 static_cast<unsigned>(where.line()), text.c_str());
    std::fflush(stderr);
}

void failStartup(const std::string& text, std::source_location where) {
    reportFailure("main", text, where);
    std::exit(kFailureExitCode);
}

}  // namespace pelmora
