// SPDX-License-Identifier: MIT
#pragma once

// Typed parts: what a controller holds of the clip tree, declared once as members and
// bound by the runtime, so controller code reads a member and never a child's name.
//
//   struct HazardParts : clip::PartSet {
//       using PartSet::PartSet;
//       clip::Part<clip::Clip> hitMc{*this, "hitMc"};  // a named child, any clip
//       clip::Up<GameScreen, 2> screen{*this};        // the owner two parent links up
//   };
//   class Hazard : public clip::Controller, private HazardParts { ... };
//
// Bound to a clip (PartSet(Clip&)), a child part is filled when the child of that name is
// created on a frame (after its controller is made, before its frame 1 runs) and cleared
// when it is removed; an owner part is found once, when the parts are made. Made without
// a clip (PartSet()), the parts only record what they are: the content check reads those
// declarations and proves every placement when content loads.
//
// A part the content does not give (no such child, another controller, no owner there) is
// reported once through the scene's problem sink and stays empty. Event thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "clip/clip.hpp"

namespace clip {

/// One declared part, as the content check reads it.
struct PartDecl {
    enum class Kind {
        Child,     ///< a named child
        Numbered,  ///< `count` children named prefix + (first + i)
        Owner,     ///< the controller `links` parent links up
    };
    Kind kind = Kind::Child;
    std::string name;         ///< Child: the name; Numbered: the prefix
    TypeTag type = nullptr;   ///< the controller wanted; null: any clip
    std::vector<int> frames;  ///< owner frames the child must be placed on; empty: optional
    int links = 0;            ///< Owner
    int count = 0;            ///< Numbered
    std::string firstProp;    ///< Numbered: the prop that gives the first number
    int (*firstOf)(const std::optional<std::string>& propText) = nullptr;  ///< Numbered
};

/// The parts of one controller. Not copyable; the parts register with it as they are made.
class PartSet {
public:
    /// Declarations only (the content check).
    PartSet() = default;
    /// Bound to `clip`, which must outlive the parts.
    explicit PartSet(Clip& clip) : clip_(&clip) {}
    PartSet(const PartSet&) = delete;
    PartSet& operator=(const PartSet&) = delete;

    /// What the parts declared (only recorded when made without a clip).
    [[nodiscard]] const std::vector<PartDecl>& partDecls() const { return decls_; }
    /// The clip the parts are bound to; null for declarations only.
    [[nodiscard]] Clip* partsClip() const { return clip_; }

private:
    friend class ChildSlot;
    friend class OwnerSlot;
    template <class T>
    friend class NumberedParts;
    Clip* clip_ = nullptr;
    std::vector<PartDecl> decls_;
};

/// The untyped half of a child part; the runtime fills and clears it.
class ChildSlot {
public:
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;
    ~ChildSlot();

    /// The child clip while it exists, else null.
    [[nodiscard]] Clip* clip() const { return clip_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    explicit operator bool() const { return clip_ != nullptr; }

protected:
    ChildSlot(PartSet& set, std::string name, TypeTag type, std::vector<int> frames);
    // A numbered child: bound only (its declaration is the whole run's).
    ChildSlot(Clip& owner, std::string name, TypeTag type);
    Controller* controller_ = nullptr;

private:
    friend struct Clip::Impl;
    void bindTo(Clip& owner);
    void fill(Clip& child);
    void clear() {
        clip_ = nullptr;
        controller_ = nullptr;
    }
    Clip* owner_ = nullptr;
    std::string name_;
    TypeTag type_ = nullptr;
    Clip* clip_ = nullptr;
};

/// The tag a part of T wants: none for a plain clip.
template <class T>
[[nodiscard]] constexpr TypeTag wantedTag() {
    if constexpr (std::is_same_v<T, Clip>) {
        return nullptr;
    } else {
        return typeTag<T>();
    }
}

/// A named child: T is clip::Clip for any clip (art, a contact area), else the controller
/// class the child must have. `frames`: the owner's frames the content must place the child
/// on (checked at load); empty for a child that may be left out.
template <class T>
class Part : public ChildSlot {
public:
    Part(PartSet& set, std::string name, std::vector<int> frames = {1})
        : ChildSlot(set, std::move(name), wantedTag<T>(), std::move(frames)) {}

    /// The child (T = Clip) or its controller; null while the child does not exist.
    [[nodiscard]] T* get() const {
        if constexpr (std::is_same_v<T, Clip>) {
            return clip();
        } else {
            return static_cast<T*>(controller_);
        }
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    template <class U>
    friend class NumberedParts;
    Part(Clip& owner, std::string name) : ChildSlot(owner, std::move(name), wantedTag<T>()) {}
};

/// `count` children named prefix + (first + i), where `firstOf` reads the first number
/// from the owner's prop `firstProp` (the same rule at load and in play).
template <class T>
class NumberedParts {
public:
    using FirstOf = int (*)(const std::optional<std::string>& propText);
    NumberedParts(PartSet& set, std::string prefix, std::string firstProp, int count,
                  FirstOf firstOf, std::vector<int> frames = {1}) {
        if (!set.clip_) {
            PartDecl d;
            d.kind = PartDecl::Kind::Numbered;
            d.name = std::move(prefix);
            d.type = wantedTag<T>();
            d.frames = std::move(frames);
            d.count = count;
            d.firstProp = std::move(firstProp);
            d.firstOf = firstOf;
            set.decls_.push_back(std::move(d));
            return;
        }
        first_ = firstOf(set.clip_->prop(firstProp));
        for (int i = 0; i < count; ++i) {
            parts_.push_back(std::unique_ptr<Part<T>>(
                new Part<T>(*set.clip_, prefix + std::to_string(first_ + i))));
        }
    }
    /// The first number.
    [[nodiscard]] int first() const { return first_; }
    [[nodiscard]] int count() const { return static_cast<int>(parts_.size()); }
    /// The part numbered first() + i.
    [[nodiscard]] const Part<T>& at(int i) const { return *parts_[static_cast<std::size_t>(i)]; }

private:
    int first_ = 0;
    std::vector<std::unique_ptr<Part<T>>> parts_;
};

/// The untyped half of an owner part.
class OwnerSlot {
public:
    OwnerSlot(const OwnerSlot&) = delete;
    OwnerSlot& operator=(const OwnerSlot&) = delete;
    explicit operator bool() const { return controller_ != nullptr; }

protected:
    OwnerSlot(PartSet& set, TypeTag type, int links, std::string_view typeName);
    Controller* controller_ = nullptr;
};

/// The controller of class T that `Links` parent links above the clip reach, found once
/// when the parts are made; null (and reported) when the content placed the clip elsewhere.
template <class T, int Links>
class Up : public OwnerSlot {
    static_assert(Links >= 1, "an owner is at least one parent link up");

public:
    explicit Up(PartSet& set) : OwnerSlot(set, typeTag<T>(), Links, typeNameOf<T>()) {}
    [[nodiscard]] T* get() const { return static_cast<T*>(controller_); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
};

}  // namespace clip
