/*
 * Runs the GTK application that hosts the web page. Impl's constructor builds the dispatcher and
 * connects the application's startup and activate signals; startup makes the icon and menu,
 * follows the desktop's appearance, decides whether views paint on the CPU, and sets up the web
 * context with the asset and call schemes and the page scripts; activate then makes the configured
 * windows, each loading its page from the asset scheme. A failure in either signal is reported and
 * stops the loop, and run returns the code stop stored over the loop's own status.
 */
#include "shell/src/lib/app/application.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "shell/src/lib/app/appearance.h"
#include "shell/src/lib/app/failure.h"
#include "shell/src/lib/app/gl_renderer.h"
#include "shell/src/lib/app/main_loop_watch.h"
#include "shell/src/lib/app/menu.h"
#include "shell/src/lib/embedded.h"
#include "shell/src/lib/transport/call_transport.h"
#include "shell/src/lib/transport/page_channel.h"
#include "shell/src/lib/transport/scheme_response.h"
#include "shell/src/lib/transport/schemes.h"

namespace pelmora {
namespace {

// The dispatcher's log sink: one line per message, flushed at once so it is written out before
// whatever comes next.
void logLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

struct Application::Impl {
    // One per created window; `config` points into context.config.windows, which stays put for
    // Impl's life, and `calls` holds the window's CallPage.
    struct Window {
        const WindowConfig* config = nullptr;
        GtkApplicationWindow* window = nullptr;
        WebKitWebView* view = nullptr;
        std::unique_ptr<CallPage> calls;
    };

    ApplicationContext context;
    // Handed to the dispatcher and written into the bridge script, so the page and the dispatcher
    // share the same key.
    std::string callKey;
    bool automation = false;
    std::unique_ptr<Dispatcher> dispatcher;
    GtkApplication* app = nullptr;
    WebKitWebContext* web = nullptr;
    WebKitUserContentManager* scripts = nullptr;
    GdkTexture* icon = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    // Set in startup and read by createWindow, which runs later from activate.
    bool paintOnCpu = false;
    // Zero means no failure was recorded; run then returns the loop's own status.
    int exitCode = 0;

    Impl(ApplicationContext c, std::string key, std::vector<Service> services, bool allowAutomation)
        : context(std::move(c)), callKey(std::move(key)), automation(allowAutomation) {
        dispatcher =
            std::make_unique<Dispatcher>(callKey, context.capabilities, std::move(services), postToMain, logLine);

        const PackageInfo& package = context.config.package;
        g_set_application_name(package.productName.c_str());
        // NON_UNIQUE: every launch runs as its own instance instead of handing off to one already
        // running.
        app = gtk_application_new(package.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
        if (!app) throw std::runtime_error("cannot create the application object");
        // The `+` turns each capture-less lambda into a plain function pointer for G_CALLBACK;
        // `this` comes back as the user data.
        g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<Impl*>(self)->guarded([&] { static_cast<Impl*>(self)->startup(); });
                         }),
                         this);
        // Activate has its own try so the report carries the "Failed to setup app" prefix; the
        // exit code is the same 101.
        g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                             auto* impl = static_cast<Impl*>(self);
                             try {
                                 impl->createWindows();
                             } catch (const std::exception& e) {
                                 reportFailure("main", std::string("Failed to setup app: ") + e.what());
                                 impl->stop(kFailureExitCode);
                             }
                         }),
                         this);
    }

    // The windows, whose CallPage objects were given GtkWindow pointers, go before the objects
    // Impl holds references on; each pointer is checked because startup may never have run.
    ~Impl() {
        windows.clear();
        if (icon) g_object_unref(icon);
        if (scripts) g_object_unref(scripts);
        if (web) g_object_unref(web);
        if (app) g_object_unref(app);
    }

    // Records the code for run and asks the loop to end; nothing else is torn down here.
    void stop(int code) {
        exitCode = code;
        g_application_quit(G_APPLICATION(app));
    }

    // A failure inside a callback of the event loop stops the loop; the process then exits 101.
    template <typename F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportFailure("main", e.what());
            stop(kFailureExitCode);
        }
    }

    void startup() {
        // Static bytes suffice because the pixels live in context.windowIcon for Impl's life; the
        // stride is 32 pixels × 4 bytes = 128 per row.
        GBytes* pixels = g_bytes_new_static(context.windowIcon.data(), context.windowIcon.size());
        icon = gdk_memory_texture_new(32, 32, GDK_MEMORY_R8G8B8A8, pixels, 32 * 4);
        g_bytes_unref(pixels);

        // The shown name is trimmed of spaces, tabs and newlines: "  App\n" becomes "App", and a
        // name of only whitespace becomes "".
        const char* shownName = g_get_application_name();
        std::string name = shownName ? shownName : context.config.package.productName;
        const auto first = name.find_first_not_of(" \t\n");
        const auto last = name.find_last_not_of(" \t\n");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        installDefaultMenu(app, {name, context.config.package.version.text(), icon});
        followSystemAppearance();
        // The main-loop log is read from the environment only when automation is allowed.
        if (const char* log = automation ? g_getenv("PELMORA_MAIN_LOOP_LOG") : nullptr) watchMainLoop(log);
        // The display's GL stays what it is while the app runs. A test may keep GL compositing on
        // a software GL, to compare the two.
        const std::optional<std::string> renderer = displayGlRenderer();
        // CPU painting when GL is missing or software, e.g. "llvmpipe (…)" gives true, unless a
        // test build set PELMORA_GL_COMPOSITING.
        paintOnCpu =
            (!renderer || isSoftwareRenderer(*renderer)) && !(automation && g_getenv("PELMORA_GL_COMPOSITING"));

        // Needs the dispatcher and callKey set by the constructor, and paintOnCpu already decided
        // above.
        setUpWebContext();
    }

    void setUpWebContext() {
        web = webkit_web_context_new();
        // A test may leave the page every call on the call scheme.
        if (!(automation && g_getenv("PELMORA_NO_PAGE_CHANNEL"))) openPageChannel(web);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
        // Both schemes are marked secure and CORS-enabled for every view of this context.
        for (const char* scheme : {kAppScheme, kCallScheme}) {
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        }
        // The handlers take `this` with no destroy notify; the destructor drops the context before
        // Impl is gone.
        webkit_web_context_register_uri_scheme(
            web, kAppScheme,
            [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serveAsset(request); }, this,
            nullptr);
        webkit_web_context_register_uri_scheme(
            web, kCallScheme,
            [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->takeCallFrom(request); },
            this, nullptr);

        scripts = webkit_user_content_manager_new();
        std::string bridge(embedded::bridgeScript());
        const std::string placeholder = "__PELMORA_CALL_KEY__";
        // The key goes in between double quotes as it is, with no escaping, and only the first
        // placeholder is replaced; if none were found, find gives npos, replace throws
        // std::out_of_range, and guarded turns that into exit 101.
        bridge.replace(bridge.find(placeholder), placeholder.size(), "\"" + callKey + "\"");
        addPageScript(bridge);
        // The bridge script is added first, then each service's script in the dispatcher's order;
        // empty scripts are skipped.
        for (const auto& service : dispatcher->services())
            if (!service.pageScript.empty()) addPageScript(service.pageScript);

        if (automation) {
            webkit_web_context_set_automation_allowed(web, TRUE);
            g_signal_connect(web, "automation-started",
                             G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                                 static_cast<Impl*>(self)->startAutomation(session);
                             }),
                             this);
        }
    }

    // Top frame only, at document start, so each script runs before the page's own; null allow and
    // block lists apply it to every page.
    void addPageScript(const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    }

    // Tells the session the product's name and its major, minor and patch version.
    void startAutomation(WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, context.config.package.productName.c_str());
        const Version& v = context.config.package.version;
        webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                            static_cast<guint64>(v.patch));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session steers the window that already exists; it never gets one of its own.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                             auto* impl = static_cast<Impl*>(self);
                             // The first created window's view; with no window the session gets
                             // nothing.
                             return impl->windows.empty() ? nullptr : impl->windows.front()->view;
                         }),
                         this);
    }

    // A linear search; a view not in the list, such as one being torn down, gives nullptr.
    Window* windowOf(WebKitWebView* view) {
        for (auto& w : windows)
            if (w->view == view) return w.get();
        return nullptr;
    }

    void serveAsset(WebKitURISchemeRequest* request) {
        try {
            AssetResponse r =
                answerAssetRequest(context.assets, webkit_uri_scheme_request_get_uri(request), kAppOrigin);
            finish(request, r.status, r.contentType, std::move(r.body), r.headers);
        } catch (const std::exception& e) {
            // No memory to unpack the asset into: the load fails, and the main loop goes on.
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "the page could not be served: %s", e.what());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
        }
    }

    // A call from a view with no window entry still goes to the dispatcher, with no CallPage.
    void takeCallFrom(WebKitURISchemeRequest* request) {
        Window* window = windowOf(webkit_uri_scheme_request_get_web_view(request));
        takeCall(*dispatcher, request, window ? window->calls.get() : nullptr);
    }

    // Windows whose config has create off are skipped; if that leaves none, the throw is caught by
    // the activate handler and the loop stops with 101.
    void createWindows() {
        for (const auto& config : context.config.windows)
            if (config.create) createWindow(config);
        if (windows.empty()) throw std::runtime_error("the configuration creates no window");
    }

    void createWindow(const WindowConfig& config) {
        auto w = std::make_unique<Window>();
        w->config = &config;

        // JavaScript and the inspector follow the config; the page may not open windows on its own
        // or reach across file URLs.
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_javascript(settings, config.javascript);
        webkit_settings_set_enable_developer_extras(settings, config.webInspector);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        if (paintOnCpu)
            webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

        // The view takes its own reference on the settings, so the local one is dropped right
        // after.
        w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "settings", settings,
                                               "user-content-manager", scripts, "is-controlled-by-automation",
                                               automation ? TRUE : FALSE, nullptr));
        g_object_unref(settings);

        w->window = GTK_APPLICATION_WINDOW(gtk_application_window_new(app));
        GtkWindow* window = GTK_WINDOW(w->window);
        gtk_window_set_title(window, config.title.c_str());
        // The sizes are the page's: the menu bar, which macOS keeps outside the window, comes on top.
        GtkWidget* bar = gtk_popover_menu_bar_new_from_model(gtk_application_get_menubar(app));
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), bar);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(w->view));
        gtk_widget_set_vexpand(GTK_WIDGET(w->view), TRUE);
        gtk_window_set_child(window, box);
        // The bar's natural height is added so the page itself gets config.height: a 600-high page
        // under a 30-pixel bar makes an 630-high window. The minimum size goes on the view, so it
        // also leaves the bar out.
        int barHeight = 0;
        gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &barHeight, nullptr, nullptr);
        gtk_window_set_default_size(window, config.width, config.height + barHeight);
        gtk_widget_set_size_request(GTK_WIDGET(w->view), config.minWidth, config.minHeight);
        gtk_window_set_resizable(window, config.resizable);
        gtk_window_set_deletable(window, config.closable);
        gtk_window_set_decorated(window, config.decorations);
        // The CallPage is made from the config's label and this GtkWindow.
        w->calls = std::make_unique<CallPage>(config.label, window);
        // A test may leave the page channel's reads on its messages.
        takePageChannelCalls(w->view, *dispatcher, w->calls.get(),
                             !(automation && g_getenv("PELMORA_NO_READ_CHANNEL")));
        installWindowActions(w->window, w->view);
        if (config.fileDropsTakenByShell) takeFileDrops(window);

        // decidePolicy is static and needs no user data.
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
        g_signal_connect(w->view, "create",
                         G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                             return nullptr;  // the page never gets a second window
                         }),
                         nullptr);
        // window.close() from the page, or an automation session closing the window.
        g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                             if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)))
                                 gtk_window_close(GTK_WINDOW(root));
                         }),
                         nullptr);
        // A process ended through the API is left alone; any other end, such as a crash, reloads
        // the window's page, with exceptions kept inside the callback.
        g_signal_connect(w->view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
                             if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                             withinCallback("reloading the page", [&] { static_cast<Impl*>(self)->loadPage(view); });
                         }),
                         this);
        // At the start of every load, including a reload after a crash, the window's CallPage is
        // cleared.
        g_signal_connect(w->view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                             if (event != WEBKIT_LOAD_STARTED) return;
                             if (Window* win = static_cast<Impl*>(self)->windowOf(view))
                                 withinCallback("letting the page's calls go", [&] { win->calls->clear(); });
                         }),
                         this);

        if (config.maximized) gtk_window_maximize(window);
        if (config.fullscreen) gtk_window_fullscreen(window);
        // The pointer is taken before the move, and the window is listed before loadPage, because
        // loadPage finds its config through windowOf; unlisted, it would load "index.html".
        Window* raw = w.get();
        windows.push_back(std::move(w));
        loadPage(raw->view);
        // A window with visible off is built and loaded but not shown.
        if (config.visible) gtk_window_present(window);
    }

    void loadPage(WebKitWebView* view) {
        Window* w = windowOf(view);
        // A view with no window entry falls back to "index.html".
        std::string page = w ? w->config->page : "index.html";
        // One leading slash is dropped so the URI has a single one: "/index.html" and "index.html"
        // both give the origin followed by "/index.html".
        if (!page.empty() && page.front() == '/') page.erase(0, 1);
        webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/" + page).c_str());
    }

    // Only the app's own pages are shown; anything else the page would navigate to is dropped.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
        // New-window requests are always refused.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Other decisions, such as responses, keep WebKit's default.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string_view target = uri ? uri : "";
        const std::string_view origin = kAppOrigin;
        // The target must be the origin followed at once by "/": the bare origin, a longer host
        // that begins with it, or a null URI (read as "") is dropped.
        if (target.starts_with(origin) && target.substr(origin.size(), 1) == "/") return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Files dragged in from outside are taken here, ahead of the web view, and ignored.
    static void takeFileDrops(GtkWindow* window) {
        // Copy, move and link drags of file lists are all accepted.
        GtkDropTarget* drop = gtk_drop_target_new(
            GDK_TYPE_FILE_LIST, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
        // Capture phase runs this target before the web view's own drop handling.
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
        g_signal_connect(
            drop, "drop",
            G_CALLBACK(+[](GtkDropTarget*, const GValue*, double, double, gpointer) -> gboolean { return TRUE; }),
            nullptr);
        gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(drop));
    }

    // No arguments are passed, so the loop parses no command line; after stop(101) run returns 101
    // even when the loop's status is 0.
    int run() {
        const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
        return exitCode != 0 ? exitCode : status;
    }
};

Application::Application(ApplicationContext context, std::string callKey, std::vector<Service> services,
                         bool automationAllowed)
    : impl_(std::make_unique<Impl>(std::move(context), std::move(callKey), std::move(services), automationAllowed)) {}

// Defined here, where Impl is complete, as the unique_ptr's deleter needs.
Application::~Application() = default;

int Application::run() { return impl_->run(); }

}  // namespace pelmora
