// SPDX-License-Identifier: MIT
#include "game/save/save_record.hpp"

#include <cmath>
#include <iostream>
#include <limits>
#include <variant>

#include "game/ads/screen_metrics.hpp"

#include "game/rules.hpp"

namespace game {

std::string stageKey(int stage) {
    return "stage" + std::to_string(stage);
}
std::string stageStarsKey(int stage) {
    return "stage" + std::to_string(stage) + "s";
}

SaveRecord SaveRecord::open(Context& context) {
    std::string id = context.services.app.appId();
    if (id.empty()) id = context.settings.appId;
    return SaveRecord(context.services.storage.open(id));
}

namespace {

std::int32_t toInt(const platform::Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return truncateToInt(std::get<double>(v));
}

bool toFlag(const platform::Value& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i != 0;
    const double d = std::get<double>(v);
    return d != 0 && !std::isnan(d);
}

double toReal(const platform::Value& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return std::get<bool>(v) ? 1.0 : 0.0;
}

}  // namespace

std::int32_t SaveRecord::readInt(const std::string& key) const {
    auto v = record_->get(key);
    return v ? toInt(*v) : 0;
}

bool SaveRecord::readFlag(const std::string& key) const {
    auto v = record_->get(key);
    return v ? toFlag(*v) : false;
}

double SaveRecord::readReal(const std::string& key) const {
    auto v = record_->get(key);
    return v ? toReal(*v) : std::numeric_limits<double>::quiet_NaN();
}

void SaveRecord::writeInt(const std::string& key, std::int32_t value) {
    record_->set(key, platform::Value{value});
}

void SaveRecord::writeReal(const std::string& key, double value) {
    record_->set(key, platform::Value{value});
}

void SaveRecord::writeFlag(const std::string& key, bool value) {
    record_->set(key, platform::Value{value});
}

void SaveRecord::flush() {
    record_->flush();
}

void SaveRecord::recordStageClear(int stage, int stars) {
    if (!isStage(stage) || stars < 0 || stars > kMaxStars) {
        std::cerr << "mirudan: recordStageClear(" << stage << ", " << stars
                  << "): the stage must be 1.." << kStageCount << " and the stars 0.." << kMaxStars
                  << "; nothing recorded\n";
        return;
    }
    // A stored 0 is always overwritten, so a clear without stars makes the key exist.
    const std::string starsKey = stageStarsKey(stage);
    const std::int32_t stored = readInt(starsKey);
    // A real above the run's stars (0.5 reads as 0) stays: the best never goes down.
    if ((stored == 0 || stored < stars) && !(readReal(starsKey) > stars)) {
        writeInt(starsKey, stars);
        flush();
    }
    if (readInt(savekeys::kBest) < stage) {
        writeInt(savekeys::kBest, stage);
        flush();
    }
    writeInt(stageKey(stage), 1);
    flush();
}

bool SaveRecord::toggleSound() {
    const bool off = !readFlag(savekeys::kSound);
    writeFlag(savekeys::kSound, off);
    flush();
    return off;
}

void SaveRecord::writeStartupMetrics(const StoredMetrics& m) {
    // NaN fails the comparison, so a missing key is replaced too.
    if (!(readReal(savekeys::kCt) >= 1)) {
        writeReal(savekeys::kCt, 1800);
        flush();
    }
    writeInt(savekeys::kSh, m.sh);
    writeInt(savekeys::kSw, m.sw);
    writeReal(savekeys::kSsh, m.ssh);
    writeReal(savekeys::kSsw, m.ssw);
    writeReal(savekeys::kHhhh, m.hhhh);
    writeReal(savekeys::kHhhhh, m.hhhhh);
    writeReal(savekeys::kPad, m.pad);
    writeReal(savekeys::kPs, m.ps);
    flush();
}

}  // namespace game
