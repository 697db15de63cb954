// SPDX-License-Identifier: MIT
#include "base/subscription.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using base::HandlerList;
using base::Subscription;

// What the first handler ("a") does during the first dispatch; "b" and "c" follow it.
enum class During { Nothing, RemoveLater, RemoveSelf, RemoveEarlier, AddNew };

struct PassCase {
    const char* name;
    During action;
    std::string first;   // who ran in the first dispatch
    std::string second;  // and in the second
};

class HandlerPass : public testing::TestWithParam<PassCase> {};

TEST_P(HandlerPass, ChangesDuringAPassTakeEffectAsDocumented) {
    const auto& tc = GetParam();
    HandlerList<> list;
    std::string ran;
    Subscription a, b, c, added;
    bool acted = false;
    // "c" is registered first so that "removing an earlier one" means one that already ran.
    c = list.add([&] { ran += "c"; });
    a = list.add([&] {
        ran += "a";
        if (acted) return;
        acted = true;
        switch (tc.action) {
            case During::Nothing:
                break;
            case During::RemoveLater:
                b.reset();
                break;
            case During::RemoveSelf:
                a.reset();
                break;
            case During::RemoveEarlier:
                c.reset();
                break;
            case During::AddNew:
                added = list.add([&] { ran += "n"; });
                break;
        }
    });
    b = list.add([&] { ran += "b"; });
    list.dispatch();
    EXPECT_EQ(ran, tc.first);
    ran.clear();
    list.dispatch();
    EXPECT_EQ(ran, tc.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerPass,
                         testing::Values(PassCase{"nothing", During::Nothing, "cab", "cab"},
                                         PassCase{"removeLater", During::RemoveLater, "ca", "ca"},
                                         PassCase{"removeSelf", During::RemoveSelf, "cab", "cb"},
                                         PassCase{"removeEarlier", During::RemoveEarlier, "cab",
                                                  "ab"},
                                         PassCase{"addNew", During::AddNew, "cab", "cabn"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Subscription, UnregistersWhenResetDestroyedOrMovedOver) {
    HandlerList<int> list;
    int sum = 0;
    {
        Subscription s = list.add([&](int v) { sum += v; });
        EXPECT_TRUE(s.active());
        list.dispatch(1);
        Subscription moved = std::move(s);
        EXPECT_FALSE(s.active());
        list.dispatch(10);                                 // still registered through `moved`
        moved = list.add([&](int v) { sum += 100 * v; });  // the old one goes
        list.dispatch(1);
    }
    list.dispatch(1000);  // both gone with their scope
    EXPECT_EQ(sum, 1 + 10 + 100);
    EXPECT_TRUE(list.empty());
}

TEST(Subscription, OutlivingItsListIsHarmless) {
    Subscription s;
    {
        HandlerList<> list;
        s = list.add([] {});
    }
    s.reset();  // must not touch the destroyed list
    EXPECT_FALSE(s.active());
}

TEST(HandlerList, HandlerMayDestroyTheListItRunsFrom) {
    auto list = std::make_unique<HandlerList<>>();
    std::vector<std::string> ran;
    Subscription first = list->add([&] {
        ran.push_back("first");
        list.reset();
    });
    Subscription second = list->add([&] { ran.push_back("second"); });
    list->dispatch();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    first.reset();
    second.reset();
}

TEST(HandlerList, EmptyHandlerIsANoOp) {
    HandlerList<int> list;
    int ran = 0;
    Subscription empty = list.add(nullptr);
    Subscription real = list.add([&](int) { ++ran; });
    EXPECT_NO_THROW(list.dispatch(1));
    EXPECT_EQ(ran, 1);
}

TEST(HandlerList, NestedDispatchKeepsOrderAndRemovals) {
    HandlerList<int> list;
    std::vector<std::string> ran;
    Subscription later;
    Subscription outer = list.add([&](int depth) {
        ran.push_back("outer" + std::to_string(depth));
        if (depth == 0) {
            list.dispatch(1);
            later.reset();  // removed inside the outer pass: does not run in it
        }
    });
    later = list.add([&](int depth) { ran.push_back("later" + std::to_string(depth)); });
    list.dispatch(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer0", "outer1", "later1"}));
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
