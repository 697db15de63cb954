// SPDX-License-Identifier: MIT
#pragma once

// A stage's fingerprint: every clip definition reachable from its course clip, written as
// canonical JSON (sorted keys, shortest round-trip numbers) and hashed. A replay records it,
// so a changed stage is caught before its stale replay is blamed.

#include <string>
#include <vector>

#include "clip/clip_def.hpp"

namespace solver {

/// Id of stage N's course clip.
[[nodiscard]] std::string courseId(int stage);

/// The ids reachable from the course clip of `stage`, sorted; ids that the library lacks
/// are listed too (a missing clip is a change as well).
[[nodiscard]] std::vector<std::string> stageClipIds(const clip::Library& library, int stage);

/// Canonical JSON of those definitions: an object from id to definition (null when missing).
[[nodiscard]] std::string stageCanonicalJson(const clip::Library& library, int stage);

/// 64-bit FNV-1a of the canonical JSON, as 16 lower-case hex digits.
[[nodiscard]] std::string stageHash(const clip::Library& library, int stage);

}  // namespace solver
