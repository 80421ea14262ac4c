#pragma once
// The running application: the GTK application object and its event loop, the web context with
// the two schemes (the page's assets and the bridge's calls), and the windows of the packaged
// configuration.

#include <memory>
#include <string>
#include <vector>

#include "shell/src/lib/app/application_context.h"
#include "shell/src/lib/bridge/dispatcher.h"

namespace pelmora {

class Application {
public:
    // Builds the runtime, the menu and the services; throws std::runtime_error on failure.
    // `automationAllowed` lets a WebDriver session steer the window (the test build only).
    Application(ApplicationContext context, std::string callKey, std::vector<Service> services, bool automationAllowed);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the event loop on the calling (main) thread until the application ends; the exit code.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelmora
