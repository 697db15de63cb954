// SPDX-License-Identifier: MIT
#pragma once

// One walk through every screen and window of the game, on the headless backend: the
// contact sheet pictures it, and the layout and contrast tests check each stop.

#include <functional>
#include <iosfwd>
#include <string>

#include "main/runner/session.hpp"

namespace desktop {

/// Plays the walk on `session` (started if it is not) and calls `visit` at each stop with its
/// caption ("title", "result", ...). A `visit` that returns false ends the walk. Returns false
/// when the walk could not reach a stop; the message names it on `err`. Event thread only.
bool walkScreens(runner::Session& session, std::ostream& err,
                 const std::function<bool(const std::string& caption)>& visit);

}  // namespace desktop
