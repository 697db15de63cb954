// SPDX-License-Identifier: MIT
#include "clip/parts.hpp"

#include <algorithm>

#include "clip/internal.hpp"
#include "clip/scene.hpp"

namespace clip {

ChildSlot::ChildSlot(PartSet& set, std::string name, TypeTag type, std::vector<int> frames)
    : name_(std::move(name)), type_(type) {
    if (!set.clip_) {
        PartDecl d;
        d.kind = PartDecl::Kind::Child;
        d.name = name_;
        d.type = type;
        d.frames = std::move(frames);
        set.decls_.push_back(std::move(d));
        return;
    }
    bindTo(*set.clip_);
}

ChildSlot::ChildSlot(Clip& owner, std::string name, TypeTag type)
    : name_(std::move(name)), type_(type) {
    bindTo(owner);
}

void ChildSlot::bindTo(Clip& owner) {
    owner_ = &owner;
    owner.impl_->slots.push_back(this);
    // Parts are made with their controller, before the clip's children; a child that is
    // already there is taken all the same.
    if (Clip* child = owner.child(name_)) fill(*child);
}

ChildSlot::~ChildSlot() {
    if (!owner_) return;
    auto& slots = owner_->impl_->slots;
    slots.erase(std::remove(slots.begin(), slots.end(), this), slots.end());
}

void ChildSlot::fill(Clip& child) {
    Controller* c = child.controller();
    if (type_ && (!c || c->typeTag() != type_)) {
        owner_->scene().reportProblem(
            *owner_, "child '" + name_ + "' is '" + child.def().id + "'" +
                         (child.def().controller.empty() ? " without a controller"
                                                         : " (" + child.def().controller + ")") +
                         ", not the part's controller; left out");
        clear();
        return;
    }
    clip_ = &child;
    controller_ = c;
}

OwnerSlot::OwnerSlot(PartSet& set, TypeTag type, int links, std::string_view typeName) {
    if (!set.clip_) {
        PartDecl d;
        d.kind = PartDecl::Kind::Owner;
        d.type = type;
        d.links = links;
        set.decls_.push_back(std::move(d));
        return;
    }
    Clip& self = *set.clip_;
    const Clip* above = &self;
    for (int i = 0; i < links && above; ++i) above = above->parent();
    Controller* c = above ? above->controller() : nullptr;
    if (c && c->typeTag() == type) {
        controller_ = c;
        return;
    }
    self.scene().reportProblem(
        self, "expects a " + std::string(typeName) + " " + std::to_string(links) +
                  (links == 1 ? " parent link" : " parent links") + " up; found " +
                  (above ? "'" + (above->parent() ? above->path() : above->def().id) + "' (" +
                               above->def().id + ")"
                         : "none"));
}

}  // namespace clip
