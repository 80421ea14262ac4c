#include "shell/src/lib/app/application.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "shell/src/lib/app/appearance.h"
#include "shell/src/lib/app/automation.h"
#include "shell/src/lib/app/failure.h"
#include "shell/src/lib/app/main_loop_watch.h"
#include "shell/src/lib/app/menu.h"
#include "shell/src/lib/app/request_body.h"
#include "shell/src/lib/bridge/body_parts.h"
#include "shell/src/lib/embedded.h"

namespace pelmora {
namespace {

constexpr const char* kAppScheme = "pelmora";
constexpr const char* kAppOrigin = "pelmora://localhost";
constexpr const char* kCallScheme = "pelmora-ipc";
constexpr const char* kCallPrefix = "pelmora-ipc://localhost/";
constexpr const char* kCallKeyHeader = "Pelmora-Call-Key";
constexpr std::string_view kExtraHeaderPrefix = "pelmora-header-";
constexpr const char* kBodyPartHeader = "Pelmora-Body-Part";
// Where the page deposits the parts of a large body ahead of its call (bridge/body_parts.h).
constexpr std::string_view kBodyPartEndpoint = "body-part";
// A body this small (every JSON call's) is read on the main thread at once; a larger one on a
// worker, so the main thread is never held by a copy of megabytes.
constexpr std::size_t kReadOnMainBytes = 64 * 1024;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void postToMain(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The answer's bytes are handed to WebKit where they lie: `body` (Bytes or std::string) moves to
// the heap and the stream reads from it.
template <class Buffer>
void finish(WebKitURISchemeRequest* request, int status, const std::string& contentType, Buffer body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  const auto size = static_cast<gint64>(body.size());
  auto* heap = new Buffer(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer p) { delete static_cast<Buffer*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // The page reads the type from the headers, which replace what set_content_type says.
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", contentType.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

struct Application::Impl {
  struct Window {
    const WindowConfig* config = nullptr;
    GtkApplicationWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Calls dropped for a wrong call key: held unanswered until the page goes away.
    std::vector<WebKitURISchemeRequest*> dropped;
    // Large bodies of the page still arriving in parts; workers fill them.
    std::shared_ptr<BodyParts> parts = std::make_shared<BodyParts>();
  };

  ApplicationContext context;
  std::string callKey;
  std::unique_ptr<Dispatcher> dispatcher;
  GtkApplication* app = nullptr;
  WebKitWebContext* web = nullptr;
  WebKitUserContentManager* scripts = nullptr;
  GdkTexture* icon = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
  int exitCode = 0;

  Impl(ApplicationContext c, std::string key, std::vector<Service> services)
      : context(std::move(c)), callKey(std::move(key)) {
    dispatcher = std::make_unique<Dispatcher>(callKey, context.capabilities, std::move(services), postToMain, logLine);

    const PackageInfo& package = context.config.package;
    g_set_application_name(package.productName.c_str());
    app = gtk_application_new(package.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    if (!app) throw std::runtime_error("cannot create the application object");
    g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Impl*>(self)->guarded([&] { static_cast<Impl*>(self)->startup(); });
                     }), this);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       try {
                         impl->createWindows();
                       } catch (const std::exception& e) {
                         reportFailure("main", std::string("Failed to setup app: ") + e.what());
                         impl->stop(kFailureExitCode);
                       }
                     }), this);
  }

  ~Impl() {
    for (auto& w : windows)
      for (auto* r : w->dropped) g_object_unref(r);
    if (icon) g_object_unref(icon);
    if (scripts) g_object_unref(scripts);
    if (web) g_object_unref(web);
    if (app) g_object_unref(app);
  }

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
    GBytes* pixels = g_bytes_new_static(context.windowIcon.data(), context.windowIcon.size());
    icon = gdk_memory_texture_new(32, 32, GDK_MEMORY_R8G8B8A8, pixels, 32 * 4);
    g_bytes_unref(pixels);

    const char* shownName = g_get_application_name();
    std::string name = shownName ? shownName : context.config.package.productName;
    const auto first = name.find_first_not_of(" \t\n");
    const auto last = name.find_last_not_of(" \t\n");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    installDefaultMenu(app, {name, context.config.package.version.text(), icon});
    followSystemAppearance();
    if (const char* log = automationAllowed() ? g_getenv("PELMORA_MAIN_LOOP_LOG") : nullptr) watchMainLoop(log);

    setUpWebContext();
  }

  void setUpWebContext() {
    web = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    for (const char* scheme : {kAppScheme, kCallScheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        web, kAppScheme,
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serveAsset(request); },
        this, nullptr);
    webkit_web_context_register_uri_scheme(
        web, kCallScheme,
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->takeCall(request); },
        this, nullptr);

    scripts = webkit_user_content_manager_new();
    std::string bridge(embedded::bridgeScript());
    const std::string placeholder = "__PELMORA_CALL_KEY__";
    bridge.replace(bridge.find(placeholder), placeholder.size(), "\"" + callKey + "\"");
    addPageScript(bridge);
    for (const auto& service : dispatcher->services())
      if (!service.pageScript.empty()) addPageScript(service.pageScript);

    if (automationAllowed()) {
      webkit_web_context_set_automation_allowed(web, TRUE);
      g_signal_connect(web, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<Impl*>(self)->startAutomation(session);
                       }), this);
    }
  }

  void addPageScript(const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }

  void startAutomation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context.config.package.productName.c_str());
    const Version& v = context.config.package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session steers the window that already exists; it never gets one of its own.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       auto* impl = static_cast<Impl*>(self);
                       return impl->windows.empty() ? nullptr : impl->windows.front()->view;
                     }), this);
  }

  Window* windowOf(WebKitWebView* view) {
    for (auto& w : windows)
      if (w->view == view) return w.get();
    return nullptr;
  }

  void serveAsset(WebKitURISchemeRequest* request) {
    AssetResponse r = answerAssetRequest(context.assets, webkit_uri_scheme_request_get_uri(request), kAppOrigin);
    finish(request, r.status, r.contentType, std::move(r.body), r.headers);
  }

  static std::vector<std::pair<std::string, std::string>> corsHeaders() {
    return {{"Access-Control-Allow-Origin", kAppOrigin}};
  }

  void takeCall(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
      // The page's calls are cross-origin with headers of our own: let them through.
      finish(request, 204, "text/plain", Bytes(),
             {{"Access-Control-Allow-Origin", kAppOrigin},
              {"Access-Control-Allow-Methods", "POST"},
              {"Access-Control-Allow-Headers", "*"},
              {"Access-Control-Max-Age", "86400"}});
      return;
    }
    Window* window = windowOf(webkit_uri_scheme_request_get_web_view(request));
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!window || !startsWith(uri, kCallPrefix)) {
      finish(request, 400, "text/plain", Bytes(), corsHeaders());
      return;
    }

    Call call;
    char* identifier = g_uri_unescape_string(uri.c_str() + std::string_view(kCallPrefix).size(), nullptr);
    call.identifier = identifier ? identifier : "";
    g_free(identifier);
    call.windowLabel = window->config->label;
    call.window = GTK_WINDOW(window->window);

    std::string origin;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers) {
      if (const char* key = soup_message_headers_get_one(headers, kCallKeyHeader)) call.callKey = key;
      if (const char* type = soup_message_headers_get_content_type(headers, nullptr))
        call.bodyIsJson = std::string_view(type) != "application/octet-stream";
      if (const char* o = soup_message_headers_get_one(headers, "Origin")) origin = o;
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, headers);
      const char *name, *value;
      while (soup_message_headers_iter_next(&it, &name, &value)) {
        std::string n = lower(name);
        if (startsWith(n, kExtraHeaderPrefix)) call.headers[n.substr(kExtraHeaderPrefix.size())] = value;
      }
    }
    call.local = origin == kAppOrigin;
    if (!dispatcher->admits(call.callKey, call.identifier)) {
      window->dropped.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
      return;
    }
    const char* partHeader = headers ? soup_message_headers_get_one(headers, kBodyPartHeader) : nullptr;
    const std::optional<BodyPart> part = partHeader ? parseBodyPart(partHeader) : std::nullopt;
    if (partHeader && !part) {
      finish(request, 400, "text/plain; charset=utf-8", std::string("malformed body part header"), corsHeaders());
      return;
    }
    const bool deposit = call.identifier == kBodyPartEndpoint;
    if (deposit && !part) {
      finish(request, 400, "text/plain; charset=utf-8", std::string("a body part without its header"), corsHeaders());
      return;
    }

    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    g_object_ref(request);
    if (!part && readWhole(body, kReadOnMainBytes, call.body)) {
      if (body) g_object_unref(body);
      dispatcher->dispatch(std::move(call), answerTo(request));
      return;
    }
    // The stream was made on this thread and goes back to it to be released.
    auto release = [body] {
      if (body) postToMain([body] { g_object_unref(body); });
    };
    if (!part) {
      dispatcher->runOnWorker([d = dispatcher.get(), call = std::move(call), body, release, request]() mutable {
        const bool read = readRest(body, call.body);
        release();
        if (!read) return answerTo(request)(Answer::error("the call's body could not be read"));
        d->dispatch(std::move(call), answerTo(request));
      });
      return;
    }
    dispatcher->runOnWorker([d = dispatcher.get(), parts = window->parts, call = std::move(call), body, release, request,
                             part = *part, deposit]() mutable {
      const std::string refused = parts->deposit(part, [body](std::uint8_t* into, std::size_t room) {
        return body ? readInto(body, into, room) : 0;
      });
      release();
      const auto answer = answerTo(request);
      if (!refused.empty()) return answer(Answer::error(refused));
      if (deposit) return answer(Answer::null());
      std::optional<Bytes> whole = parts->take(part.id);
      if (!whole) return answer(Answer::error("the call's body arrived incomplete"));
      call.body = std::move(*whole);
      d->dispatch(std::move(call), answer);
    });
  }

  // Answers the request once, on the main thread, whichever thread the answer comes from.
  static Responder::Sink answerTo(WebKitURISchemeRequest* request) {
    return [request](Answer answer) {
      postToMain([request, answer = std::move(answer)]() mutable {
        const auto cors = corsHeaders();
        if (answer.isError()) {
          finish(request, 500, "text/plain; charset=utf-8", std::string(answer.errorText()), cors);
        } else if (answer.isBytes()) {
          finish(request, 200, "application/octet-stream", std::move(answer.raw()), cors);
        } else {
          finish(request, 200, "application/json", answer.value().dump(), cors);
        }
        g_object_unref(request);
      });
    };
  }

  void createWindows() {
    for (const auto& config : context.config.windows)
      if (config.create) createWindow(config);
    if (windows.empty()) throw std::runtime_error("the configuration creates no window");
  }

  void createWindow(const WindowConfig& config) {
    auto w = std::make_unique<Window>();
    w->config = &config;

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, config.javascript);
    webkit_settings_set_enable_developer_extras(settings, config.webInspector);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "settings", settings,
                                           "user-content-manager", scripts, "is-controlled-by-automation",
                                           automationAllowed() ? TRUE : FALSE, nullptr));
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
    int barHeight = 0;
    gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &barHeight, nullptr, nullptr);
    gtk_window_set_default_size(window, config.width, config.height + barHeight);
    gtk_widget_set_size_request(GTK_WIDGET(w->view), config.minWidth, config.minHeight);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_decorated(window, config.decorations);
    installWindowActions(w->window, w->view);
    if (config.fileDropsTakenByShell) takeFileDrops(window);

    g_signal_connect(w->view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(w->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;  // the page never gets a second window
                     }), nullptr);
    // window.close() from the page, or an automation session closing the window.
    g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                       if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view))) gtk_window_close(GTK_WINDOW(root));
                     }), nullptr);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
                       if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) static_cast<Impl*>(self)->loadPage(view);
                     }), this);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                       if (event != WEBKIT_LOAD_STARTED) return;
                       if (Window* win = static_cast<Impl*>(self)->windowOf(view)) {
                         for (auto* r : win->dropped) g_object_unref(r);
                         win->dropped.clear();
                         win->parts->clear();
                       }
                     }), this);

    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    Window* raw = w.get();
    windows.push_back(std::move(w));
    loadPage(raw->view);
    if (config.visible) gtk_window_present(window);
  }

  void loadPage(WebKitWebView* view) {
    Window* w = windowOf(view);
    std::string page = w ? w->config->page : "index.html";
    if (!page.empty() && page.front() == '/') page.erase(0, 1);
    webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/" + page).c_str());
  }

  // Only the app's own pages are shown; anything else the page would navigate to is dropped.
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && startsWith(uri, std::string(kAppOrigin) + "/")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Files dragged in from outside are taken here, ahead of the web view, and ignored.
  static void takeFileDrops(GtkWindow* window) {
    GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
    g_signal_connect(drop, "drop", G_CALLBACK(+[](GtkDropTarget*, const GValue*, double, double, gpointer) -> gboolean {
                       return TRUE;
                     }), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(drop));
  }

  int run() {
    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    return exitCode != 0 ? exitCode : status;
  }
};

Application::Application(ApplicationContext context, std::string callKey, std::vector<Service> services)
    : impl_(std::make_unique<Impl>(std::move(context), std::move(callKey), std::move(services))) {}

Application::~Application() = default;

int Application::run() { return impl_->run(); }

}  // namespace pelmora
