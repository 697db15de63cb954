// SPDX-License-Identifier: MIT
#pragma once

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace base {

/// A registration of a handler. Move-only; unregisters when destroyed or reset.
/// Lives on the event thread like everything it unregisters from.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    /// Unregisters now; does nothing when already empty.
    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    /// True while the handler is registered through this subscription.
    [[nodiscard]] bool active() const { return static_cast<bool>(cancel_); }
    explicit operator bool() const { return active(); }

private:
    std::function<void()> cancel_;
};

/// An ordered list of handlers for one kind of event.
/// Handlers run in registration order. One removed during a dispatch does not run;
/// one added during a dispatch first runs at the next dispatch.
template <class... Args>
class HandlerList {
public:
    using Handler = std::function<void(Args...)>;

    HandlerList() = default;
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;
    ~HandlerList() {
        // Subscriptions that outlive the list must not reach back into it.
        for (auto& entry : entries_) entry->live = false;
        *alive_ = false;
    }

    /// Registers a handler; the returned subscription unregisters it.
    [[nodiscard]] Subscription add(Handler handler) {
        auto entry =
            std::make_shared<Entry>(Entry{std::make_shared<Handler>(std::move(handler)), true});
        entries_.push_back(entry);
        std::weak_ptr<Entry> weak = entry;
        std::weak_ptr<bool> listAlive = alive_;
        return Subscription([this, weak, listAlive] {
            auto alive = listAlive.lock();
            auto e = weak.lock();
            if (!alive || !*alive || !e) return;
            e->live = false;
            e->handler.reset();  // drop captured state now (a run of it keeps it till it returns)
            removeDead();
        });
    }

    /// Calls every live handler in registration order.
    /// A handler may destroy the list itself (its owner goes away); the rest then do not run.
    void dispatch(Args... args) {
        auto listAlive = alive_;  // outlives the list if a handler destroys it
        // Nothing leaves the list while a dispatch runs (removeDead waits), so the first
        // `count` entries stay where they are; handlers added now wait for the next dispatch.
        const std::size_t count = entries_.size();
        ++depth_;
        for (std::size_t i = 0; i < count; ++i) {
            const Entry& entry = *entries_[i];
            if (!entry.live) continue;
            auto handler = entry.handler;       // keep it alive while it runs
            if (*handler) (*handler)(args...);  // an empty one is a no-op, never a throw
            if (!*listAlive) return;
        }
        --depth_;
        removeDead();
    }

    [[nodiscard]] std::size_t size() const {
        std::size_t n = 0;
        for (auto& e : entries_) n += e->live ? 1 : 0;
        return n;
    }
    [[nodiscard]] bool empty() const { return size() == 0; }

private:
    struct Entry {
        std::shared_ptr<Handler> handler;  // null once removed
        bool live;
    };
    void removeDead() {
        if (depth_ > 0) return;
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->live; });
    }

    std::vector<std::shared_ptr<Entry>> entries_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int depth_ = 0;
};

}  // namespace base
