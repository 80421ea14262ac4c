#include "shell/src/lib/app/main_loop_watch.h"

#include <glib.h>
#include <time.h>

#include <cstdio>

namespace pelmora {
namespace {

gint64 threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<gint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct Watch {
    std::FILE* log;
    gint64 last;
    gint64 lastBusy;
};

}  // namespace

void watchMainLoop(const char* logPath) {
    std::FILE* log = std::fopen(logPath, "a");
    if (!log) return;
    auto* watch = new Watch{log, g_get_monotonic_time(), threadTime()};  // lives as long as the process
    g_timeout_add_full(
        G_PRIORITY_HIGH, 1,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            const gint64 now = g_get_monotonic_time();
            const gint64 busy = threadTime();
            // The tick itself is due every millisecond: what exceeds that by 1 ms is a stretch away.
            if (now - w->last > 2000) {
                std::fprintf(w->log, "%lld %lld %lld\n", static_cast<long long>(now),
                             static_cast<long long>(now - w->last), static_cast<long long>(busy - w->lastBusy));
                std::fflush(w->log);
            }
            w->last = now;
            w->lastBusy = busy;
            return G_SOURCE_CONTINUE;
        },
        watch, nullptr);
}

}  // namespace pelmora
