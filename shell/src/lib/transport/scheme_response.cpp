#include "shell/src/lib/transport/scheme_response.h"

#include "shell/src/lib/app/failure.h"

namespace pelmora {

void postToMain(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // Every task that answers the page catches its own failures; what still escapes one is
            // reported, and the loop goes on.
            withinCallback("a task on the main loop", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pelmora
