#pragma once
// The Capture window's position across restarts: capture-pos.json in the configuration
// directory, holding {"x":X,"y":Y} in physical pixels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace mirelle::capture_pos {

std::optional<std::string> file(const App& app);

// The file's content for a position.
std::string format(Position position);
// Both members must be JSON integers within the signed 64-bit range; each keeps its low 32 bits.
std::optional<Position> parse(std::string_view text);
// True when the point lies on at least one monitor (the top-left corner is all that is tested).
bool on_some_monitor(Position position, const std::vector<Monitor>& monitors);

void save(App& app);
void restore(App& app);

}  // namespace mirelle::capture_pos
