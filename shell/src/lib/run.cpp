#include "shell/src/lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "shell/src/lib/app/application.h"
#include "shell/src/lib/app/display.h"
#include "shell/src/lib/app/failure.h"
#include "shell/src/lib/app/opener_service.h"
#include "shell/src/lib/app/web_process_environment.h"
#include "shell/src/lib/bridge/call_key.h"
#include "shell/src/lib/files/services.h"

namespace pelmora {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
    AssetTable assets;
    std::optional<ApplicationContext> context;
};

void* buildContext(void* data) {
    pthread_setname_np(pthread_self(), "gen-app-context");
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context = buildApplicationContext(job->assets);
    } catch (const std::exception& e) {
        reportFailure("gen-app-context", e.what());
        std::fputs("pelmora: the generated application context failed during its creation\n", stderr);
        std::fflush(stderr);
        std::_Exit(kFailureExitCode);
    }
    return nullptr;
}

// The context is built on a thread of its own with a fixed 8 MiB stack, whatever the main
// thread's stack is.
ApplicationContext buildContextOnThread(AssetTable assets) {
    ContextJob job{assets, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int err = pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    if (err == 0) err = pthread_create(&thread, &attr, buildContext, &job);
    pthread_attr_destroy(&attr);
    if (err != 0) failStartup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

// The services in the order their page scripts go into the page: the opener, then the dialog and
// file services over the dialogs the executable's main chose.
std::vector<Service> registeredServices(std::shared_ptr<DialogBackend> dialogs) {
    std::vector<Service> services;
    services.push_back(makeOpenerService(/*linkInterception=*/true));
    DialogAndFileServices files =
        makeDialogAndFileServices(std::move(dialogs), userHomeFolder(), std::make_shared<DialogAdditions>());
    services.push_back(std::move(files.dialog));
    services.push_back(std::move(files.file));
    return services;
}

}  // namespace

void run(RunChoices choices) {
    // GTK's event loop may only run on the process's first thread.
    if (gettid() != getpid()) failStartup("run() must be called on the main thread");
    // While this is still the process's only thread: setting a variable races with any other
    // thread that reads one.
    prepareWebProcessEnvironment();
    std::string callKey;
    try {
        callKey = makeCallKey();
    } catch (const std::exception& e) {
        failStartup(e.what());
    }
    std::vector<Service> services = registeredServices(std::move(choices.dialogs));
    ApplicationContext context = buildContextOnThread(embeddedPageAssets());
    if (const auto noDisplay = openDisplay()) failStartup(*noDisplay);

    int code = 0;
    try {
        Application app(std::move(context), std::move(callKey), std::move(services), choices.automationAllowed);
        code = app.run();
        // Whatever the page still had under way is abandoned: the process ends here, without waiting
        // for worker threads.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    } catch (const std::exception& e) {
        failStartup(std::string("error while running the application: ") + e.what());
    }
}

}  // namespace pelmora
