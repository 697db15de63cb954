// SPDX-License-Identifier: MIT
#include "sdl_save_writer.hpp"

#include <cstdio>

#include "platform/store/file_record.hpp"

namespace platform::sdl {

SaveWriter::SaveWriter(WriteFn write) : write_(std::move(write)) {
    if (!write_) {
        write_ = [](const std::filesystem::path& path, const std::string& bytes) {
            return store::writeAtomically(path, bytes);
        };
    }
    thread_ = std::thread([this] { run(); });
}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SaveWriter::post(std::filesystem::path path, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(path), std::move(bytes)});
        ++posted_;
    }
    wake_.notify_one();
}

void SaveWriter::drain() {
    std::unique_lock lock(mutex_);
    long long target = posted_;
    done_.wait(lock, [&] { return completed_ >= target; });
}

long long SaveWriter::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

long long SaveWriter::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void SaveWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left to write
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::optional<std::string> error = write_(job.path, job.bytes);
        lock.lock();
        // A failure is told once, and again only after a write has gone through (each
        // message names another temporary file, so the texts are not compared).
        if (error && !failing_)
            std::fprintf(stderr, "mirudan: save record not written: %s\n", error->c_str());
        failing_ = error.has_value();
        if (error) ++failed_;
        ++completed_;
        done_.notify_all();
    }
}

}  // namespace platform::sdl
