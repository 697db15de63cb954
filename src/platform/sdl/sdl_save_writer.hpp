// SPDX-License-Identifier: MIT
#pragma once

// Writes the save record's flushes on a thread of its own, so that a flush never
// holds up a frame, and in the order they were made.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform::sdl {

/// A queue of whole-file writes served by one background thread, oldest first.
/// post() and drain() may be called from any thread; the writes run on the writer's.
class SaveWriter {
public:
    /// Writes `bytes` to `path` and returns what went wrong, if anything.
    using WriteFn =
        std::function<std::optional<std::string>(const std::filesystem::path&, const std::string&)>;

    /// `write` defaults to the record store's atomic, durable replace.
    explicit SaveWriter(WriteFn write = {});
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;
    /// Writes everything still queued, then stops the thread.
    ~SaveWriter();

    /// Queues one write; returns at once.
    void post(std::filesystem::path path, std::string bytes);
    /// Waits until every write posted before the call has been done.
    void drain();
    /// Writes done so far, failed ones included.
    [[nodiscard]] long long completed() const;
    /// Writes that failed so far.
    [[nodiscard]] long long failed() const;

private:
    struct Job {
        std::filesystem::path path;
        std::string bytes;
    };
    void run();

    WriteFn write_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    long long posted_ = 0;
    long long completed_ = 0;
    long long failed_ = 0;
    bool stopping_ = false;
    bool failing_ = false;  // the last write failed (and was told)
    std::thread thread_;
};

}  // namespace platform::sdl
