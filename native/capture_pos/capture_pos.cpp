/*
 * Remembers where the Capture window stood by writing its top-left corner to a small JSON file and
 * moving the window back there later. save asks the platform for the corner and format turns it
 * into text; restore reads that text back through parse and moves the window if on_some_monitor
 * accepts the point. Both give up silently when the window, the path or the position is missing.
 */
#include "capture_pos/capture_pos.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/config.h"
#include "diag/paths.h"

namespace mirelle::capture_pos {
namespace {

std::optional<std::int32_t> coordinate(const nlohmann::json& object, const char* member) {
  auto it = object.find(member);
  if (it == object.end()) return std::nullopt;
  std::int64_t value;
  // Unsigned is tested first because the JSON library also counts unsigned numbers as integers,
  // and a value above the signed maximum must be refused before the cast.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    value = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    value = it->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  // 4294967295 comes out as -1 and 4294967296 as 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}

}  // namespace

std::optional<std::string> file(const App& app) {
  auto dir = config_dir(app.env);
  if (!dir) return std::nullopt;
  return *dir + "/capture-pos.json";
}

std::string format(Position position) {
  return "{\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y) + "}";
}

std::optional<Position> parse(std::string_view text) {
  // Malformed text gives a discarded value instead of an exception, and is_object is false for
  // that value.
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  auto x = coordinate(json, "x");
  auto y = coordinate(json, "y");
  if (!x || !y) return std::nullopt;
  return Position{*x, *y};
}

bool on_some_monitor(Position p, const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors) {
    // Wider arithmetic so that a monitor at the edge of the 32-bit range cannot overflow.
    std::int64_t right = std::int64_t{m.x} + m.width;
    std::int64_t bottom = std::int64_t{m.y} + m.height;
    // Left and top edges belong to the monitor, right and bottom do not: with x 0 and width 1920,
    // 1919 is inside and 1920 is outside.
    if (m.x <= p.x && p.x < right && m.y <= p.y && p.y < bottom) return true;
  }
  return false;
}

void save(App& app) {
  auto path = file(app);
  if (!app.platform.has_window(kCaptureLabel) || !path) return;
  auto position = app.platform.outer_position(kCaptureLabel);
  if (!position) return;
  make_dirs(path->substr(0, path->rfind('/')));
  // Written beside the file and renamed over it, so a crash never leaves half a file.
  std::string temp = *path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << format(*position);
    if (!out.flush()) return;
  }
  // The block above has closed the stream by now. When the rename fails, the temporary file is
  // removed and the previous position stays in place.
  if (std::rename(temp.c_str(), path->c_str()) != 0) ::unlink(temp.c_str());
}

void restore(App& app) {
  auto path = file(app);
  if (!app.platform.has_window(kCaptureLabel) || !path) return;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return;
  auto position = parse(text.str());
  if (!position) return;
  auto monitors = app.platform.monitors();
  // Without this test a position saved on a monitor that has since been unplugged would put the
  // window out of reach.
  if (!monitors || !on_some_monitor(*position, *monitors)) return;
  app.platform.move(kCaptureLabel, *position);
}

}  // namespace mirelle::capture_pos
