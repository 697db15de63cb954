// SPDX-License-Identifier: MIT
#include "webkit_views.hpp"

#include "platform/web_url.hpp"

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
// GLib work done per pump at most, so a busy engine never holds a frame up.
constexpr double kPumpBudgetMs = 4;

}  // namespace

struct WebKitViews::View {
    WebKitViews* owner = nullptr;
    ViewId id = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    bool attached = false;
    std::optional<Viewport> viewport;
    std::string url;
    // Our own load or reload was asked for; its first navigation is not the page's.
    bool ownNavigation = false;
    bool loading = false;
    bool failed = false;  // this load already ended in an error
    bool timedOut = false;
    Clock::time_point loadStart;
    std::deque<Clock::time_point> recentChanges;
    bool floodTold = false;
};

// One engine signal waiting to be delivered.
struct WebKitViews::Pending {
    enum class Kind { Complete, Error, Change } kind = Kind::Complete;
    ViewId view = 0;
    std::string url;
    WebKitPolicyDecision* decision = nullptr;  // a navigation waiting for the game's answer
    bool newWindow = false;
    bool redirect = false;
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (decision) {
            webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
        }
    }
};

namespace {
std::unique_ptr<WebKitViews::Pending> engineEvent(WebKitViews::Pending::Kind kind, ViewId id) {
    auto p = std::make_unique<WebKitViews::Pending>();
    p->kind = kind;
    p->view = id;
    return p;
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
            v->loadStart = Clock::now();
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        bool wasLoading = v->loading;
        v->loading = false;
        if (v->failed || !wasLoading) return;
        v->owner->pending_.push_back(engineEvent(WebKitViews::Pending::Kind::Complete, v->id));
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
        if (v->loading && !v->failed && (!cancelled || v->timedOut)) {
            v->failed = true;
            v->owner->pending_.push_back(engineEvent(WebKitViews::Pending::Kind::Error, v->id));
        }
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
                if (v->loading && !v->failed) {
                    v->failed = true;
                    v->owner->pending_.push_back(
                        engineEvent(WebKitViews::Pending::Kind::Error, v->id));
                }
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
        if (!event->is_modifier && v->owner->def_.key) v->owner->def_.key(event->keyval);
        return TRUE;
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer data) {
        auto* v = static_cast<WebKitViews::View*>(data);
        std::fprintf(
            stderr, "mirudan: a web view's page process ended (%s)\n",
            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "it crashed");
        if (v->loading && !v->failed) {
            v->failed = true;
            v->loading = false;
            v->owner->pending_.push_back(engineEvent(WebKitViews::Pending::Kind::Error, v->id));
        }
    }

    static void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
        webkit_download_cancel(download);
    }
};

WebKitViews::WebKitViews(const WebKitDef& def, Events& events) : def_(def), events_(events) {}

std::unique_ptr<WebKitViews> WebKitViews::start(const WebKitDef& def, Events& events,
                                                std::string& why) {
    if (def.parentWindow == 0) {
        why = "the game's window is not an X11 window";
        return nullptr;
    }
    // The views live in the game's X11 window, so GTK must speak X11 to the same display.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        why = "GTK cannot open the display";
        return nullptr;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        why = "GTK has no X11 display";
        return nullptr;
    }
    // The game's window is reached through Xlib alone: a GDK handle of it would select
    // pointer events on it that the game's own input then misses.
    std::unique_ptr<WebKitViews> views(new WebKitViews(def, events));
    views->parent_ = display;
    views->logLine("{\"engine\":\"started\",\"window\":" + std::to_string(def.parentWindow) + "}");
    return views;
}

WebKitViews::~WebKitViews() {
    pending_.clear();
    for (auto& [id, view] : views_) {
        g_signal_handlers_disconnect_by_data(view->web, view.get());
        gtk_widget_destroy(view->window);
    }
    views_.clear();
    if (settings_) g_object_unref(static_cast<WebKitSettings*>(settings_));
    if (context_) g_object_unref(static_cast<WebKitWebContext*>(context_));
    // Let the engine hear that its views went away before GTK stops.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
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
    if (!context) {
        engineBroke("the engine cannot start");
        return false;
    }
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
    if (broken_) return;
    broken_ = true;
    std::fprintf(stderr, "mirudan: no web views (%s): the ads show nothing\n", why);
}

bool WebKitViews::available() {
    return !broken_;
}

WebKitViews::View* WebKitViews::find(ViewId id) {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second.get();
}

void WebKitViews::logLine(const std::string& line) {
    if (!def_.log) return;
    std::fprintf(def_.log, "%s\n", line.c_str());
    std::fflush(def_.log);
}

ViewId WebKitViews::create() {
    ViewId id = next_++;
    logLine("{\"op\":\"create\",\"view\":" + std::to_string(id) + "}");
    if (broken_ || !startEngine()) return id;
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
    return id;
}

void WebKitViews::attach(ViewId id) {
    logLine("{\"op\":\"attach\",\"view\":" + std::to_string(id) + "}");
    View* v = find(id);
    if (!v || v->attached) return;
    gtk_widget_realize(v->window);
    GdkWindow* own = gtk_widget_get_window(v->window);
    XReparentWindow(gdk_x11_display_get_xdisplay(static_cast<GdkDisplay*>(parent_)),
                    gdk_x11_window_get_xid(own), def_.parentWindow, 0, 0);
    v->attached = true;
    layout(*v);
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
    View* v = find(id);
    if (!v) return;
    v->viewport = viewport;
    layout(*v);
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
    gtk_widget_show_all(v.window);
    char buf[160];
    std::snprintf(buf, sizeof buf, ",\"px\":%d,\"py\":%d,\"pw\":%d,\"ph\":%d}", x0, y0, w, h);
    logLine("{\"engine\":\"placed\",\"view\":" + std::to_string(v.id) + buf);
}

void WebKitViews::place(const Placement& placement) {
    if (placement == placement_) return;
    placement_ = placement;
    for (auto& [id, view] : views_) layout(*view);
}

void WebKitViews::beginLoad(View& v) {
    v.ownNavigation = true;
    v.loading = true;
    v.failed = false;
    v.timedOut = false;
    v.loadStart = Clock::now();
}

void WebKitViews::load(ViewId id, const std::string& url) {
    logLine("{\"op\":\"load\",\"view\":" + std::to_string(id) + ",\"url\":" + jsonText(url) + "}");
    View* v = find(id);
    if (!v) return;
    v->url = url;
    beginLoad(*v);
    webkit_web_view_load_uri(v->web, url.c_str());
}

void WebKitViews::reload(ViewId id) {
    logLine("{\"op\":\"reload\",\"view\":" + std::to_string(id) + "}");
    View* v = find(id);
    if (!v) return;
    beginLoad(*v);
    webkit_web_view_reload(v->web);
}

void WebKitViews::dispose(ViewId id) {
    logLine("{\"op\":\"dispose\",\"view\":" + std::to_string(id) + "}");
    auto it = views_.find(id);
    if (it == views_.end()) return;
    View* v = it->second.get();
    // Its waiting navigations are refused when their entries go.
    std::erase_if(pending_, [id](const std::unique_ptr<Pending>& p) { return p->view == id; });
    g_signal_handlers_disconnect_by_data(v->web, v);
    webkit_web_view_stop_loading(v->web);
    gtk_widget_destroy(v->window);
    views_.erase(it);
    char buf[64];
    std::snprintf(buf, sizeof buf, ",\"live\":%zu}", views_.size());
    logLine("{\"engine\":\"disposed\",\"view\":" + std::to_string(id) + buf);
}

void WebKitViews::trustCertificate(const std::string& certificatePem, const std::string& host) {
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
}

void WebKitViews::blockedRedirect(View& v) {
    // A redirect of the view's own load that is not followed ends that load.
    if (!v.loading || v.failed) return;
    v.failed = true;
    pending_.push_back(engineEvent(Pending::Kind::Error, v.id));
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
        if (redirect) blockedRedirect(v);
        return;
    }
    if (!gesture) v.recentChanges.push_back(now);
    auto p = std::make_unique<Pending>();
    p->kind = Pending::Kind::Change;
    p->view = v.id;
    p->url = url;
    p->newWindow = newWindow;
    p->redirect = redirect;
    if (d) p->decision = WEBKIT_POLICY_DECISION(g_object_ref(d));
    pending_.push_back(std::move(p));
}

void WebKitViews::pump(const std::function<void()>& endOfEvent) {
    auto start = Clock::now();
    while (msSince(start) < kPumpBudgetMs && g_main_context_iteration(nullptr, FALSE)) {
    }
    // Our timeout: a load that never finishes ends in a load error.
    double timeout = def_.loadTimeoutMs / std::max(def_.timeScale, 1e-6);
    for (auto& [id, view] : views_) {
        View& v = *view;
        if (!v.loading || v.failed || msSince(v.loadStart) < timeout) continue;
        v.timedOut = true;
        v.failed = true;
        v.loading = false;
        logLine("{\"engine\":\"timeout\",\"view\":" + std::to_string(id) + "}");
        webkit_web_view_stop_loading(v.web);
        pending_.push_back(engineEvent(Pending::Kind::Error, id));
    }
    // Deliver what was collected; handlers may dispose views or load again.
    std::vector<std::unique_ptr<Pending>> batch;
    batch.swap(pending_);
    for (auto& p : batch) {
        View* v = find(p->view);
        if (!v) continue;
        switch (p->kind) {
            case Pending::Kind::Complete:
                logLine("{\"event\":\"load-complete\",\"view\":" + std::to_string(p->view) + "}");
                events_.webLoadComplete.dispatch(p->view);
                break;
            case Pending::Kind::Error:
                logLine("{\"event\":\"load-error\",\"view\":" + std::to_string(p->view) + "}");
                events_.webLoadError.dispatch(p->view);
                break;
            case Pending::Kind::Change: {
                LocationChange change{p->view, p->url, false};
                events_.webLocationChanging.dispatch(change);
                bool web = platform::isWebPageUrl(p->url);
                logLine("{\"event\":\"location-changing\",\"view\":" + std::to_string(p->view) +
                        ",\"url\":" + jsonText(p->url) +
                        ",\"cancelled\":" + (change.cancelled ? "true" : "false") +
                        ",\"newWindow\":" + (p->newWindow ? "true" : "false") +
                        (change.cancelled || web ? "" : ",\"blocked\":true") + "}");
                v = find(p->view);  // the handler may have disposed it
                if (!v) break;
                if (!change.cancelled && !web && p->redirect) blockedRedirect(*v);
                if (change.cancelled || !web) break;
                // Followed inside the view: a navigation goes on, a new window loads here.
                if (p->decision) {
                    webkit_policy_decision_use(p->decision);
                    g_object_unref(p->decision);
                    p->decision = nullptr;
                } else if (p->newWindow) {
                    v->ownNavigation = true;
                    webkit_web_view_load_uri(v->web, p->url.c_str());
                }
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
