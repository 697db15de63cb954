// SPDX-License-Identifier: MIT
// The boot clip: opening frames, start-up measurements with their fallbacks, `ct`,
// one flush for the eight keys, then the title.
#include <cmath>
#include <string>
#include <vector>

#include "flow_fixture.hpp"

namespace {

using flowtest::Flow;
using platform::Size;

struct BootCase {
    const char* name;
    Size visible, resolution, stage;
    int sh, sw;
    double ssh, ssw, hhhh, hhhhh, pad, ps;
};

class BootMetrics : public Flow, public ::testing::WithParamInterface<BootCase> {};

TEST_P(BootMetrics, StoresTheMeasurementsOfThisLaunch) {
    const auto& c = GetParam();
    backend.setVisibleBounds(c.visible);
    backend.setResolution(c.resolution);
    backend.setStageSize(c.stage);
    boot();
    const auto& v = record().values();
    EXPECT_EQ(std::get<std::int32_t>(v.at("sh")), c.sh);
    EXPECT_EQ(std::get<std::int32_t>(v.at("sw")), c.sw);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("ssh")), c.ssh);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("ssw")), c.ssw);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("hhhh")), c.hhhh);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("hhhhh")), c.hhhhh);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("pad")), c.pad);
    EXPECT_DOUBLE_EQ(std::get<double>(v.at("ps")), c.ps);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BootMetrics,
    ::testing::Values(
        BootCase{"tall", {400, 640}, {0, 0}, {640, 960}, 640, 400, 960, 640, 32, 992, 1.6, -120},
        BootCase{
            "resolution", {0, 0}, {450, 720}, {640, 960}, 720, 450, 960, 640, 32, 992, 1.6, -95},
        BootCase{"fixed", {0, 0}, {0, 0}, {640, 960}, 960, 640, 960, 640, 0, 960, 1.5, 0},
        BootCase{"no_stage", {640, 960}, {0, 0}, {0, 0}, 960, 640, 960, 640, 0, 960, 1.5, 0},
        // Below 1 after truncation counts as 0 and takes the fallback.
        BootCase{"half_unit",
                 {0.5, 960.7},
                 {450, 720},
                 {640, 960},
                 960,
                 450,
                 960,
                 640,
                 (960 * (640.0 / 450) - 960) / 2,
                 960 + (960 * (640.0 / 450) - 960) / 2,
                 960.0 / 450,
                 -95}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, BootPlaysItsOpeningThenWritesOnceAndGoesToTheTitle) {
    session->start();
    session->advanceTicks(13);
    EXPECT_EQ(session->label(), "");
    EXPECT_TRUE(lines("write").empty());
    // Before the first title entry the back key is the platform's.
    EXPECT_FALSE(session->key(platform::Key::Back));
    session->advanceTicks(1);
    EXPECT_EQ(session->label(), "title");

    std::vector<std::string> order;
    for (const auto& line : backend.trace().lines()) {
        for (const char* ev : {"audio-mode", "write", "flush", "nav"}) {
            if (line.find(std::string("\"ev\":\"") + ev + "\"") == std::string::npos) continue;
            auto key = line.find("\"key\":\"");
            order.push_back(key == std::string::npos
                                ? std::string(ev)
                                : line.substr(key + 7, line.find('"', key + 7) - key - 7));
        }
    }
    // First launch: ct and its own flush, then the eight keys and one flush.
    EXPECT_EQ(order,
              (std::vector<std::string>{"audio-mode", "ct", "flush", "sh", "sw", "ssh", "ssw",
                                        "hhhh", "hhhhh", "pad", "ps", "flush", "nav"}));
    EXPECT_TRUE(backend.ambientMode());
}

TEST_F(Flow, CtIsSetWhenBelowOneAndKeptOtherwise) {
    struct Case {
        std::optional<platform::Value> stored;
        double after;
        int flushes;
    } cases[] = {
        {std::nullopt, 1800, 2},
        {platform::Value{0.5}, 1800, 2},
        {platform::Value{0.0}, 1800, 2},
        {platform::Value{-4.0}, 1800, 2},
        {platform::Value{std::nan("")}, 1800, 2},
        {platform::Value{std::int32_t{250}}, 250, 1},  // an integer reads as its real
        {platform::Value{1.0}, 1, 1},
        {platform::Value{250.0}, 250, 1},
    };
    for (const auto& c : cases) {
        platform::headless::Backend fresh;
        auto& rec = fresh.record(MIRUDAN_APP_ID);
        if (c.stored) rec.set("ct", *c.stored);
        int before = rec.flushCount();
        const auto& content = flowtest::gameContent();
        runner::Session s(content.library, fresh, {.settings = {.siteHost = "h", .appId = "a"}});
        s.start();
        ASSERT_TRUE(s.runUntilLabel("title", 60));
        double ct =
            std::visit([](auto v) { return static_cast<double>(v); }, rec.values().at("ct"));
        EXPECT_DOUBLE_EQ(ct, c.after);
        EXPECT_EQ(rec.flushCount() - before, c.flushes);
    }
}

TEST_F(Flow, MeasurementsAreRewrittenAtEveryLaunch) {
    backend.setVisibleBounds({400, 640});
    boot();
    session.reset();
    backend.setVisibleBounds({720, 960});
    SetUp();
    boot();
    EXPECT_EQ(std::get<std::int32_t>(record().values().at("sw")), 720);
    EXPECT_DOUBLE_EQ(std::get<double>(record().values().at("ps")), 40);
}

}  // namespace
