// SPDX-License-Identifier: MIT
#include "webkit_views.hpp"

#include "platform/web_url.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <type_traits>

namespace platform::webview {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Text for a log line: quotes and control characters escaped.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A page may start this many location changes in a window of this many ms; more are
// blocked, so a page that navigates in a loop cannot flood the system's browser.
constexpr int kChangesPerWindow = 5;
constexpr double kChangeWindowMs = 10000;
// The engine's thread and processes run this much nicer than the game.
constexpr int kEngineNice = 10;

}  // namespace

struct WebKitViews::View {
    WebKitViews* owner = nullptr;
    ViewId id = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    bool attached = false;
    // Its page has committed: from then on its window shows wherever its viewport is.
    bool ready = false;
    std::optional<Viewport> viewport;
    std::string url;
    // Our own load or reload was asked for; its first navigation is not the page's.
    bool ownNavigation = false;
    bool loading = false;
    bool failed = false;  // this load already ended in an error
    bool timedOut = false;
    guint timeout = 0;  // our load timeout's source
    std::deque<Clock::time_point> recentChanges;
    bool floodTold = false;
};

// A navigation waiting for the game's answer.
struct WebKitViews::Decision {
    ViewId view = 0;
    std::string url;
    WebKitPolicyDecision* decision = nullptr;  // none for a new window
    bool newWindow = false;
    bool redirect = false;
    Decision() = default;
    Decision(const Decision&) = delete;
    Decision& operator=(const Decision&) = delete;
    ~Decision() {
        if (decision) {
            webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
        }
    }
};

namespace {
WebKitViews::Out engineEvent(WebKitViews::Out::Kind kind, ViewId id) {
    WebKitViews::Out out;
    out.kind = kind;
    out.view = id;
    return out;
}
}  // namespace

struct Signals {
    static void loadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
            // What the view goes to, and what it then shows: the tests read both.
            const char* uri = webkit_web_view_get_uri(web);
            v->owner->logLine(std::string("{\"engine\":\"") +
                              (event == WEBKIT_LOAD_STARTED ? "load-started" : "committed") +
                              "\",\"view\":" + std::to_string(v->id) +
                              ",\"url\":" + jsonText(uri ? uri : "") + "}");
        }
        if (event == WEBKIT_LOAD_STARTED && !v->loading) {
            // A navigation of the page's own that the view follows.
            v->loading = true;
            v->failed = false;
            v->timedOut = false;
            v->owner->armTimeout(*v);
        }
        if (event == WEBKIT_LOAD_COMMITTED) v->owner->ready(*v);
        if (event != WEBKIT_LOAD_FINISHED) return;
        bool wasLoading = v->loading;
        v->loading = false;
        if (v->failed || !wasLoading) return;
        v->owner->send(engineEvent(WebKitViews::Out::Kind::Complete, v->id));
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        v->owner->logLine("{\"engine\":\"load-failed\",\"view\":" + std::to_string(v->id) +
                          ",\"url\":" + jsonText(uri ? uri : "") +
                          ",\"error\":" + jsonText(error ? error->message : "") + "}");
        // A navigation we stopped or replaced is not the page failing.
        bool cancelled =
            error && ((error->domain == WEBKIT_NETWORK_ERROR &&
                       error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                      (error->domain == WEBKIT_POLICY_ERROR &&
                       error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
        if (v->loading && !v->failed && (!cancelled || v->timedOut)) v->owner->fail(*v);
        return TRUE;  // no engine error page: the view keeps what it showed
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // Pages only: whatever the engine cannot show (a download) is refused.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
            guint status = answer ? webkit_uri_response_get_status_code(answer) : 0;
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
                status >= 400) {
                // The server's error page is no ad: the load ends in an error.
                v->owner->logLine("{\"engine\":\"http-error\",\"view\":" + std::to_string(v->id) +
                                  ",\"status\":" + std::to_string(status) + "}");
                if (v->loading && !v->failed) v->owner->fail(*v);
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string url =
            webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (!newWindow && v->ownNavigation && !webkit_navigation_action_is_redirect(action)) {
            v->ownNavigation = false;
            if (platform::isWebPageUrl(url)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        v->owner->queueChange(*v, url, newWindow ? nullptr : decision, newWindow,
                              webkit_navigation_action_is_redirect(action),
                              webkit_navigation_action_is_user_gesture(action));
        if (newWindow) webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // window.open and links to another window: never a new view; a location change.
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        v->owner->queueChange(*v, uri ? uri : "", nullptr, true, false,
                              webkit_navigation_action_is_user_gesture(action));
        return nullptr;
    }

    static gboolean refuse(gpointer, gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        v->owner->logLine("{\"engine\":\"refused\",\"view\":" + std::to_string(v->id) + "}");
        return TRUE;
    }
    static gboolean refuseDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
        return refuse(nullptr, data);
    }
    static gboolean refusePermission(WebKitWebView*, WebKitPermissionRequest* request,
                                     gpointer data) {
        webkit_permission_request_deny(request);
        return refuse(nullptr, data);
    }
    static gboolean refuseMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                               gpointer) {
        return TRUE;
    }
    static gboolean refuseFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                      gpointer data) {
        webkit_file_chooser_request_cancel(request);
        return refuse(nullptr, data);
    }
    static gboolean refuseFullscreen(WebKitWebView*, gpointer) { return TRUE; }

    static gboolean swallowKey(GtkWidget*, GdkEventKey*, gpointer) { return TRUE; }
    // Keys go to the window under the pointer; over a page they are the game's still.
    static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        if (!event->is_modifier) {
            WebKitViews::Out key = engineEvent(WebKitViews::Out::Kind::Key, v->id);
            key.keysym = event->keyval;
            v->owner->send(std::move(key));
        }
        return TRUE;
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        std::fprintf(
            stderr, "mirudan: a web view's page process ended (%s)\n",
            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "it crashed");
        if (v->loading && !v->failed) {
            v->owner->fail(*v);
            v->loading = false;
        }
    }

    static void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
        webkit_download_cancel(download);
    }

    static gboolean timedOut(gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        v->timeout = 0;
        if (!v->loading || v->failed) return G_SOURCE_REMOVE;
        // Our timeout: a load that never finishes ends in a load error.
        v->timedOut = true;
        v->owner->logLine("{\"engine\":\"timeout\",\"view\":" + std::to_string(v->id) + "}");
        v->owner->fail(*v);
        v->loading = false;
        webkit_web_view_stop_loading(v->web);
        return G_SOURCE_REMOVE;
    }

    static gboolean drain(gpointer data) {
        static_cast<WebKitViews*>(data)->drainInbox();
        return G_SOURCE_REMOVE;
    }
};

WebKitViews::WebKitViews(const WebKitDef& def, Events& events) : def_(def), events_(events) {}

std::unique_ptr<WebKitViews> WebKitViews::start(const WebKitDef& def, Events& events,
                                                std::string& why) {
    if (def.parentWindow == 0) {
        why = "the game's window is not an X11 window";
        return nullptr;
    }
    std::unique_ptr<WebKitViews> views(new WebKitViews(def, events));
    views->thread_ = std::thread([v = views.get()] { v->run(); });
    return views;
}

// The engine's thread: GTK, then the engine, then GLib's default main context until the
// views go. GTK stays on this one thread, and so do all of the engine's signals.
void WebKitViews::run() {
    // The game's frames come first: the engine, and the processes it starts (which
    // inherit this), take the CPU the game leaves.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kEngineNice);
    // The game's numbers are read and written in the C locale: GTK leaves it alone.
    gtk_disable_setlocale();
    // The views live in the game's X11 window, so GTK must speak X11 to the same display.
    gdk_set_allowed_backends("x11");
    const char* why = nullptr;
    GdkDisplay* display = nullptr;
    if (!gtk_init_check(nullptr, nullptr)) {
        why = "GTK cannot open the display";
    } else {
        display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display)) why = "GTK has no X11 display";
    }
    if (!why) {
        // The game's window is reached through Xlib alone: a GDK handle of it would select
        // pointer events on it that the game's own input then misses.
        parent_ = display;
        logLine("{\"engine\":\"started\",\"window\":" + std::to_string(def_.parentWindow) + "}");
        // Started before any view is asked for, so the first screen's views wait for
        // nothing but their pages.
        if (!startEngine()) why = "the engine cannot start";
    }
    if (why) {
        {
            std::lock_guard lock(mutex_);
            broken_ = true;
        }
        engineBroke(why);
        // What the game asked for meanwhile: its loads end in load errors.
        drainInbox();
        return;
    }
    auto* loop = g_main_loop_new(nullptr, FALSE);
    loop_ = loop;
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    loop_ = nullptr;
}

WebKitViews::~WebKitViews() {
    post([this] { stop(); });
    if (thread_.joinable()) thread_.join();
}

// The engine's thread, last: the views and the engine go, then the loop ends.
void WebKitViews::stop() {
    decisions_.clear();
    for (auto& [id, view] : views_) {
        if (view->timeout) g_source_remove(view->timeout);
        g_signal_handlers_disconnect_by_data(view->web, view.get());
        gtk_widget_destroy(view->window);
    }
    views_.clear();
    if (settings_) g_object_unref(static_cast<WebKitSettings*>(settings_));
    if (context_) g_object_unref(static_cast<WebKitWebContext*>(context_));
    settings_ = context_ = nullptr;
    // Let the engine hear that its views went away before GTK stops.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (loop_) g_main_loop_quit(static_cast<GMainLoop*>(loop_));
}

bool WebKitViews::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    inbox_.push_back(std::move(work));
    if (inboxScheduled_) return true;
    inboxScheduled_ = true;
    // A source of its own, not g_main_context_invoke: that would run the work on this
    // thread whenever the engine's thread does not hold the context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, Signals::drain, this, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return true;
}

void WebKitViews::drainInbox() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(inbox_);
        inboxScheduled_ = false;
    }
    for (auto& w : work) w();
}

void WebKitViews::send(Out out) {
    std::lock_guard lock(mutex_);
    outbox_.push_back(std::move(out));
}

bool WebKitViews::startEngine() {
    if (engineTried_) return context_ != nullptr;
    engineTried_ = true;
    WebKitWebsiteDataManager* data = nullptr;
    if (def_.dataFolder.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        std::string base = (def_.dataFolder / "data").string();
        std::string cache = (def_.dataFolder / "cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr);
    }
    auto* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!context) return false;
    // Small ad pages: a browser's memory of pages is not wanted.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(context, "download-started", G_CALLBACK(Signals::downloadStarted), nullptr);
    for (const auto& [pem, host] : trusted_) {
        GError* error = nullptr;
        GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
        if (cert) {
            webkit_web_context_allow_tls_certificate_for_host(context, cert, host.c_str());
            g_object_unref(cert);
        } else {
            std::fprintf(stderr, "mirudan: the site's certificate does not load: %s\n",
                         error ? error->message : "?");
            g_clear_error(&error);
        }
    }
    auto* settings = webkit_settings_new();
    // Only what an ad page needs: scripts, and nothing that reaches beyond the page.
    struct Flag {
        const char* name;
        gboolean value;
    };
    for (Flag f :
         {Flag{"enable-javascript", TRUE}, Flag{"javascript-can-open-windows-automatically", FALSE},
          Flag{"allow-file-access-from-file-urls", FALSE},
          Flag{"allow-universal-access-from-file-urls", FALSE},
          Flag{"allow-top-navigation-to-data-urls", FALSE}, Flag{"enable-developer-extras", FALSE},
          Flag{"enable-page-cache", FALSE}, Flag{"enable-write-console-messages-to-stdout", FALSE},
          Flag{"enable-webgl", FALSE}, Flag{"enable-webrtc", FALSE},
          Flag{"enable-media-stream", FALSE}, Flag{"enable-fullscreen", FALSE},
          Flag{"enable-back-forward-navigation-gestures", FALSE},
          Flag{"media-playback-requires-user-gesture", TRUE}, Flag{"enable-plugins", FALSE},
          Flag{"enable-java", FALSE}}) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(settings), f.name))
            g_object_set(settings, f.name, f.value, nullptr);
    }
    // Drawn on the CPU: a few small pages, and no GL context per page process.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    context_ = context;
    settings_ = settings;
    return true;
}

void WebKitViews::engineBroke(const char* why) {
    std::fprintf(stderr, "mirudan: no web views (%s): the ads show nothing\n", why);
}

bool WebKitViews::available() {
    std::lock_guard lock(mutex_);
    return !broken_;
}

WebKitViews::View* WebKitViews::find(ViewId id) {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second.get();
}

void WebKitViews::logLine(const std::string& line) {
    if (!def_.log) return;
    // One call per line: the two threads' lines never mix.
    std::fprintf(def_.log, "%s\n", line.c_str());
    std::fflush(def_.log);
}

ViewId WebKitViews::create() {
    ViewId id = next_++;
    logLine("{\"op\":\"create\",\"view\":" + std::to_string(id) + "}");
    live_.insert(id);
    post([this, id] { makeView(id); });
    return id;
}

void WebKitViews::makeView(ViewId id) {
    if (!context_) return;
    auto view = std::make_unique<View>();
    view->owner = this;
    view->id = id;
    view->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                             "settings", settings_, nullptr));
    // A popup window: no decorations, no window manager; it becomes a child of the
    // game's window when attached.
    view->window = gtk_window_new(GTK_WINDOW_POPUP);
    // The keyboard stays with the game (its back key) when a page is clicked.
    gtk_window_set_accept_focus(GTK_WINDOW(view->window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(view->window), FALSE);
    gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(view->web));
    gtk_widget_show(GTK_WIDGET(view->web));
    View* v = view.get();
    g_signal_connect(v->window, "key-press-event", G_CALLBACK(Signals::keyPress), v);
    g_signal_connect(v->window, "key-release-event", G_CALLBACK(Signals::swallowKey), nullptr);
    g_signal_connect(v->web, "load-changed", G_CALLBACK(Signals::loadChanged), v);
    g_signal_connect(v->web, "load-failed", G_CALLBACK(Signals::loadFailed), v);
    g_signal_connect(v->web, "decide-policy", G_CALLBACK(Signals::decidePolicy), v);
    g_signal_connect(v->web, "create", G_CALLBACK(Signals::create), v);
    g_signal_connect(v->web, "script-dialog", G_CALLBACK(Signals::refuseDialog), v);
    g_signal_connect(v->web, "permission-request", G_CALLBACK(Signals::refusePermission), v);
    g_signal_connect(v->web, "context-menu", G_CALLBACK(Signals::refuseMenu), v);
    g_signal_connect(v->web, "run-file-chooser", G_CALLBACK(Signals::refuseFileChooser), v);
    g_signal_connect(v->web, "enter-fullscreen", G_CALLBACK(Signals::refuseFullscreen), v);
    g_signal_connect(v->web, "web-process-terminated", G_CALLBACK(Signals::processTerminated), v);
    views_.emplace(id, std::move(view));
}

void WebKitViews::attach(ViewId id) {
    logLine("{\"op\":\"attach\",\"view\":" + std::to_string(id) + "}");
    post([this, id] {
        View* v = find(id);
        if (!v || v->attached) return;
        gtk_widget_realize(v->window);
        GdkWindow* own = gtk_widget_get_window(v->window);
        XReparentWindow(gdk_x11_display_get_xdisplay(static_cast<GdkDisplay*>(parent_)),
                        gdk_x11_window_get_xid(own), def_.parentWindow, 0, 0);
        v->attached = true;
        layout(*v);
    });
}

void WebKitViews::setViewport(ViewId id, std::optional<Viewport> viewport) {
    if (viewport) {
        char buf[160];
        std::snprintf(buf, sizeof buf, ",\"x\":%g,\"y\":%g,\"width\":%g,\"height\":%g}",
                      viewport->x, viewport->y, viewport->width, viewport->height);
        logLine("{\"op\":\"viewport\",\"view\":" + std::to_string(id) + buf);
    } else {
        logLine("{\"op\":\"viewport\",\"view\":" + std::to_string(id) + ",\"none\":true}");
    }
    post([this, id, viewport] {
        View* v = find(id);
        if (!v) return;
        v->viewport = viewport;
        layout(*v);
    });
}

void WebKitViews::layout(View& v) {
    if (!v.attached) return;
    if (!v.viewport || v.viewport->width <= 0 || v.viewport->height <= 0 ||
        !std::isfinite(v.viewport->x) || !std::isfinite(v.viewport->y)) {
        gtk_widget_hide(v.window);
        return;
    }
    const Viewport& r = *v.viewport;
    const Placement& p = placement_;
    // Edges rounded on their own, so views that meet in stage units meet in pixels.
    auto px = [](double at) { return static_cast<int>(std::lround(at)); };
    int x0 = px(p.left + r.x * p.scale), y0 = px(p.top + r.y * p.scale);
    int x1 = px(p.left + (r.x + r.width) * p.scale), y1 = px(p.top + (r.y + r.height) * p.scale);
    int w = std::max(1, x1 - x0), h = std::max(1, y1 - y0);
    gtk_widget_set_size_request(GTK_WIDGET(v.web), w, h);
    gtk_window_resize(GTK_WINDOW(v.window), w, h);
    gtk_window_move(GTK_WINDOW(v.window), x0, y0);
    // The pages are laid out in stage units.
    webkit_web_view_set_zoom_level(v.web, p.scale > 0 ? p.scale : 1);
    char buf[160];
    std::snprintf(buf, sizeof buf, ",\"px\":%d,\"py\":%d,\"pw\":%d,\"ph\":%d}", x0, y0, w, h);
    logLine("{\"engine\":\"placed\",\"view\":" + std::to_string(v.id) + buf);
    // Until its page has committed the view shows nothing, not an empty page.
    if (!v.ready || gtk_widget_get_visible(v.window)) return;
    gtk_widget_show(v.window);
    logLine("{\"engine\":\"shown\",\"view\":" + std::to_string(v.id) + "}");
}

void WebKitViews::ready(View& v) {
    if (v.ready) return;
    v.ready = true;
    layout(v);
}

void WebKitViews::place(const Placement& placement) {
    if (posted_ == placement) return;
    posted_ = placement;
    post([this, placement] {
        if (placement == placement_) return;
        placement_ = placement;
        for (auto& [id, view] : views_) layout(*view);
    });
}

void WebKitViews::beginLoad(View& v) {
    v.ownNavigation = true;
    v.loading = true;
    v.failed = false;
    v.timedOut = false;
    armTimeout(v);
}

void WebKitViews::armTimeout(View& v) {
    if (v.timeout) g_source_remove(v.timeout);
    double ms = def_.loadTimeoutMs / std::max(def_.timeScale, 1e-6);
    v.timeout = g_timeout_add(static_cast<guint>(std::clamp(ms, 1.0, 1e9)), Signals::timedOut, &v);
}

void WebKitViews::fail(View& v) {
    v.failed = true;
    send(engineEvent(Out::Kind::Error, v.id));
}

void WebKitViews::load(ViewId id, const std::string& url) {
    logLine("{\"op\":\"load\",\"view\":" + std::to_string(id) + ",\"url\":" + jsonText(url) + "}");
    startLoad(id, [url](View& v) {
        v.url = url;
        webkit_web_view_load_uri(v.web, url.c_str());
    });
}

// A load of the view's, or, when the engine could not start, its load error.
void WebKitViews::startLoad(ViewId id, std::function<void(View&)> go) {
    auto run = [this, id, go] {
        View* v = find(id);
        if (!v) {
            if (!context_) send(engineEvent(Out::Kind::Error, id));
            return;
        }
        beginLoad(*v);
        go(*v);
    };
    if (!post(run)) send(engineEvent(Out::Kind::Error, id));
}

void WebKitViews::reload(ViewId id) {
    logLine("{\"op\":\"reload\",\"view\":" + std::to_string(id) + "}");
    startLoad(id, [](View& v) { webkit_web_view_reload(v.web); });
}

void WebKitViews::dispose(ViewId id) {
    logLine("{\"op\":\"dispose\",\"view\":" + std::to_string(id) + "}");
    // What the engine still sends about it is dropped when it arrives.
    live_.erase(id);
    post([this, id] { dropView(id); });
}

void WebKitViews::dropView(ViewId id) {
    auto it = views_.find(id);
    if (it == views_.end()) return;
    View* v = it->second.get();
    // Its waiting navigations are refused when their entries go.
    std::erase_if(decisions_, [id](const auto& d) { return d.second->view == id; });
    if (v->timeout) g_source_remove(v->timeout);
    g_signal_handlers_disconnect_by_data(v->web, v);
    webkit_web_view_stop_loading(v->web);
    gtk_widget_destroy(v->window);
    views_.erase(it);
    char buf[64];
    std::snprintf(buf, sizeof buf, ",\"live\":%zu}", views_.size());
    logLine("{\"engine\":\"disposed\",\"view\":" + std::to_string(id) + buf);
}

void WebKitViews::trustCertificate(const std::string& certificatePem, const std::string& host) {
    post([this, certificatePem, host] {
        trusted_.emplace_back(certificatePem, host);
        if (!context_) return;  // taken when the engine starts
        GError* error = nullptr;
        GTlsCertificate* cert = g_tls_certificate_new_from_pem(certificatePem.c_str(), -1, &error);
        if (!cert) {
            g_clear_error(&error);
            return;
        }
        webkit_web_context_allow_tls_certificate_for_host(static_cast<WebKitWebContext*>(context_),
                                                          cert, host.c_str());
        g_object_unref(cert);
    });
}

void WebKitViews::queueChange(View& v, const std::string& url, void* decision, bool newWindow,
                              bool redirect, bool gesture) {
    auto* d = static_cast<WebKitPolicyDecision*>(decision);
    // A page that navigates in a loop by itself gets a few changes through, then none for
    // a while; what the player taps always gets through.
    auto now = Clock::now();
    while (!v.recentChanges.empty() && msSince(v.recentChanges.front()) > kChangeWindowMs)
        v.recentChanges.pop_front();
    if (!gesture && static_cast<int>(v.recentChanges.size()) >= kChangesPerWindow) {
        if (!v.floodTold) {
            v.floodTold = true;
            std::fprintf(stderr, "mirudan: a web view's page keeps navigating; blocked\n");
        }
        logLine("{\"engine\":\"blocked\",\"view\":" + std::to_string(v.id) +
                ",\"url\":" + jsonText(url) + ",\"why\":\"flood\"}");
        if (d) webkit_policy_decision_ignore(d);
        // A redirect of the view's own load that is not followed ends that load.
        if (redirect && v.loading && !v.failed) fail(v);
        return;
    }
    if (!gesture) v.recentChanges.push_back(now);
    auto waiting = std::make_unique<Decision>();
    waiting->view = v.id;
    waiting->url = url;
    waiting->newWindow = newWindow;
    waiting->redirect = redirect;
    if (d) waiting->decision = WEBKIT_POLICY_DECISION(g_object_ref(d));
    std::uint64_t key = nextDecision_++;
    decisions_.emplace(key, std::move(waiting));
    Out out = engineEvent(Out::Kind::Change, v.id);
    out.url = url;
    out.decision = key;
    out.newWindow = newWindow;
    send(std::move(out));
}

// The game's answer to a location change: followed inside the view, or not.
void WebKitViews::answer(std::uint64_t key, bool cancelled) {
    auto it = decisions_.find(key);
    if (it == decisions_.end()) return;  // its view went
    std::unique_ptr<Decision> d = std::move(it->second);
    decisions_.erase(it);
    View* v = find(d->view);
    if (!v) return;
    bool web = platform::isWebPageUrl(d->url);
    // A redirect of the view's own load that is not followed ends that load.
    if (!cancelled && !web && d->redirect && v->loading && !v->failed) fail(*v);
    if (cancelled || !web) return;  // the decision is ignored as it goes
    if (d->decision) {
        webkit_policy_decision_use(d->decision);
        g_object_unref(d->decision);
        d->decision = nullptr;
    } else if (d->newWindow) {
        // A new window loads here.
        v->ownNavigation = true;
        webkit_web_view_load_uri(v->web, d->url.c_str());
    }
}

void WebKitViews::pump(const std::function<void()>& endOfEvent) {
    std::vector<Out> batch;
    {
        std::lock_guard lock(mutex_);
        if (outbox_.empty()) return;
        batch.swap(outbox_);
    }
    // Handlers may dispose views or load again: each event is checked as it comes.
    for (Out& e : batch) {
        if (!live_.contains(e.view)) continue;
        switch (e.kind) {
            case Out::Kind::Key:
                if (def_.key) def_.key(e.keysym);
                continue;  // no game event
            case Out::Kind::Complete:
                logLine("{\"event\":\"load-complete\",\"view\":" + std::to_string(e.view) + "}");
                events_.webLoadComplete.dispatch(e.view);
                break;
            case Out::Kind::Error:
                logLine("{\"event\":\"load-error\",\"view\":" + std::to_string(e.view) + "}");
                events_.webLoadError.dispatch(e.view);
                break;
            case Out::Kind::Change: {
                LocationChange change{e.view, e.url, false};
                events_.webLocationChanging.dispatch(change);
                bool web = platform::isWebPageUrl(e.url);
                logLine("{\"event\":\"location-changing\",\"view\":" + std::to_string(e.view) +
                        ",\"url\":" + jsonText(e.url) +
                        ",\"cancelled\":" + (change.cancelled ? "true" : "false") +
                        ",\"newWindow\":" + (e.newWindow ? "true" : "false") +
                        (change.cancelled || web ? "" : ",\"blocked\":true") + "}");
                post([this, key = e.decision, cancelled = change.cancelled] {
                    answer(key, cancelled);
                });
                break;
            }
        }
        endOfEvent();
    }
}

}  // namespace platform::webview

// The module's entry point: the game looks it up by name when it starts its views.
extern "C" __attribute__((visibility("default"))) platform::webview::EngineViews*
mirudan_webkit_start(const platform::webview::WebKitDef& def, platform::Events& events,
                     std::string& why) {
    return platform::webview::WebKitViews::start(def, events, why).release();
}
static_assert(std::is_same_v<decltype(&mirudan_webkit_start), platform::webview::StartFunction>);
