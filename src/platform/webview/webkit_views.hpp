// SPDX-License-Identifier: MIT
#pragma once

// Embedded web views on WebKitGTK (webkit2gtk-4.1), for the desktop game on X11. Each view
// is a small native window of its own, a child of the game's window placed at its viewport
// through the letterbox (as a phone puts a native web view over the game's view), so it
// moves with the game's window and takes clicks and scrolling itself. The engine's signals
// are collected while the loop pumps GLib and delivered as the game's web-view events, one
// event each, on the event thread.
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
#include <optional>
#include <string>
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
    /// the game does. Called from pump().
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
    /// Runs what GLib has ready (bounded, never waits), checks our load timeouts, then
    /// delivers each collected engine event to Events, calling `endOfEvent` after each.
    virtual void pump(const std::function<void()>& endOfEvent) = 0;
    /// Engine views that exist now (created and not disposed).
    [[nodiscard]] virtual std::size_t liveViews() const = 0;
};

/// The engine's views. Made by start(); event thread only (the thread that made it, which
/// must be the one that runs the GLib main context).
class WebKitViews : public EngineViews {
public:
    /// Starts GTK on the X display of `def.parentWindow`; nullptr, with `why` set, when
    /// there is no such display or GTK cannot start. The engine itself starts lazily, at
    /// the first view.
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
    [[nodiscard]] std::size_t liveViews() const override { return views_.size(); }

    struct View;
    struct Pending;

private:
    explicit WebKitViews(const WebKitDef& def, Events& events);
    bool startEngine();
    View* find(ViewId id);
    void layout(View& view);
    void beginLoad(View& view);
    void logLine(const std::string& line);
    void engineBroke(const char* why);
    void queueChange(View& view, const std::string& url, void* decision, bool newWindow,
                     bool redirect, bool gesture);
    void blockedRedirect(View& view);

    // Engine signals (static trampolines in the .cpp reach these).
    friend struct Signals;

    WebKitDef def_;
    Events& events_;
    void* context_ = nullptr;   // WebKitWebContext*
    void* settings_ = nullptr;  // WebKitSettings*
    void* parent_ = nullptr;    // GdkDisplay* of the game's window
    bool engineTried_ = false;
    bool broken_ = false;
    Placement placement_;
    ViewId next_ = 1;
    std::map<ViewId, std::unique_ptr<View>> views_;
    std::vector<std::unique_ptr<Pending>> pending_;
    std::vector<std::pair<std::string, std::string>> trusted_;
};

/// The engine module's one entry point (looked up by name): WebKitViews::start, released.
using StartFunction = EngineViews* (*)(const WebKitDef& def, Events& events, std::string& why);
inline constexpr const char* kStartSymbol = "mirudan_webkit_start";

}  // namespace platform::webview
