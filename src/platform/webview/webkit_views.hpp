// SPDX-License-Identifier: MIT
#pragma once

// Embedded web views on WebKitGTK (webkit2gtk-4.1), for the desktop game on X11. Each view
// is a small native window of its own, a child of the game's window placed at its viewport
// through the letterbox (as a phone puts a native web view over the game's view), so it
// moves with the game's window and takes clicks and scrolling itself.
//
// GTK and the engine run on a thread of their own, in GLib's default main context: the
// game's calls are queued to it and return at once, and the engine's signals are queued
// back and delivered as the game's web-view events, in order, when the loop pumps. So
// starting the engine, creating a view and loading a page never hold a frame up, and an
// idle engine costs the game's loop nothing. A view's window is shown once its page has
// committed, so a screen that goes before its page came never shows it.
//
// What the engine may do is narrow: it loads web pages (http, https) and nothing else;
// pages get no file access, no plugins, no dialogs, no new windows, no downloads and no
// permissions; its storage is the game's own web context, kept apart from any browser.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace platform::webview {

/// How the views are set up.
struct WebKitDef {
    /// The X11 window the views are placed in (the game's window).
    unsigned long parentWindow = 0;
    /// The game's own web data (cache, cookies, local storage); empty: nothing is kept.
    std::filesystem::path dataFolder;
    /// A load that has not finished after this long ends in a load error.
    double loadTimeoutMs = 15000;
    /// Tests: our own timeout runs this many times faster (the game's clock does too).
    double timeScale = 1;
    /// Each operation and engine event as one line on this stream, for tests; may be null.
    std::FILE* log = nullptr;
    /// A key pressed while the pointer is over a view (X11 keysym): the pages take no keys,
    /// the game does. Called from pump(), on the game's thread.
    std::function<void(std::uint32_t keysym)> key;
};

/// Where the stage sits in the parent window, in its pixels (the letterbox).
struct Placement {
    double scale = 1, left = 0, top = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

/// What the game calls on the engine's views. Nothing here is defined by the engine: the
/// game reaches the views through the engine's module (webkit_module.hpp) and links none
/// of it.
class EngineViews : public WebViews {
public:
    /// Trusts `certificatePem` for https on `host` (no port) alone: the game's own site.
    virtual void trustCertificate(const std::string& certificatePem, const std::string& host) = 0;
    /// The letterbox now; views are moved and zoomed when it changed.
    virtual void place(const Placement& placement) = 0;
    /// Delivers each engine event collected since the last pump to Events, in the order
    /// the engine gave them, calling `endOfEvent` after each. Never waits for the engine.
    virtual void pump(const std::function<void()>& endOfEvent) = 0;
    /// Engine views that exist now (created and not disposed).
    [[nodiscard]] virtual std::size_t liveViews() const = 0;
};

/// The engine's views. Made by start(); every call from one thread (the game's event
/// thread); the engine itself runs on a thread the views own.
class WebKitViews : public EngineViews {
public:
    /// Starts the engine's thread, which starts GTK on the X display of `def.parentWindow`
    /// and then the engine; nullptr, with `why` set, when there is no such window. Returns
    /// at once. A GTK or engine that then cannot start says so once on stderr; from then
    /// on available() is false, and every load asked for ends in a load error.
    [[nodiscard]] static std::unique_ptr<WebKitViews> start(const WebKitDef& def, Events& events,
                                                            std::string& why);
    ~WebKitViews() override;
    WebKitViews(const WebKitViews&) = delete;
    WebKitViews& operator=(const WebKitViews&) = delete;

    bool available() override;
    ViewId create() override;
    void attach(ViewId id) override;
    void setViewport(ViewId id, std::optional<Viewport> viewport) override;
    void load(ViewId id, const std::string& url) override;
    void reload(ViewId id) override;
    void dispose(ViewId id) override;

    void trustCertificate(const std::string& certificatePem, const std::string& host) override;
    void place(const Placement& placement) override;
    void pump(const std::function<void()>& endOfEvent) override;
    [[nodiscard]] std::size_t liveViews() const override { return live_.size(); }

    struct View;
    struct Decision;
    /// One engine event on its way to the game.
    struct Out {
        enum class Kind { Complete, Error, Change, Key } kind = Kind::Complete;
        ViewId view = 0;
        std::string url;
        std::uint64_t decision = 0;  // a navigation waiting for the game's answer
        bool newWindow = false;
        std::uint32_t keysym = 0;
    };

private:
    explicit WebKitViews(const WebKitDef& def, Events& events);
    void logLine(const std::string& line);

    // Game thread: queues work for the engine's thread, in order; false when the engine
    // could not start (the work is dropped).
    bool post(std::function<void()> work);
    void startLoad(ViewId id, std::function<void(View&)> go);

    // The engine's thread.
    void run();
    void drainInbox();
    void stop();
    bool startEngine();
    View* find(ViewId id);
    void makeView(ViewId id);
    void layout(View& view);
    void beginLoad(View& view);
    void armTimeout(View& view);
    void fail(View& view);
    void ready(View& view);
    void engineBroke(const char* why);
    void send(Out out);
    void queueChange(View& view, const std::string& url, void* decision, bool newWindow,
                     bool redirect, bool gesture);
    void answer(std::uint64_t decision, bool cancelled);
    void dropView(ViewId id);

    // Engine signals (static trampolines in the .cpp reach these).
    friend struct Signals;

    WebKitDef def_;
    Events& events_;

    // Shared between the two threads, under mutex_.
    std::mutex mutex_;
    bool broken_ = false;
    std::vector<std::function<void()>> inbox_;
    bool inboxScheduled_ = false;
    std::vector<Out> outbox_;
    std::thread thread_;

    // The game's thread only.
    ViewId next_ = 1;
    std::set<ViewId> live_;
    std::optional<Placement> posted_;

    // The engine's thread only.
    void* loop_ = nullptr;      // GMainLoop*
    void* context_ = nullptr;   // WebKitWebContext*
    void* settings_ = nullptr;  // WebKitSettings*
    void* parent_ = nullptr;    // GdkDisplay* of the game's window
    bool engineTried_ = false;
    Placement placement_;
    std::map<ViewId, std::unique_ptr<View>> views_;
    std::map<std::uint64_t, std::unique_ptr<Decision>> decisions_;
    std::uint64_t nextDecision_ = 1;
    std::vector<std::pair<std::string, std::string>> trusted_;
};

/// The engine module's one entry point (looked up by name): WebKitViews::start, released.
using StartFunction = EngineViews* (*)(const WebKitDef& def, Events& events, std::string& why);
inline constexpr const char* kStartSymbol = "mirudan_webkit_start";

}  // namespace platform::webview
