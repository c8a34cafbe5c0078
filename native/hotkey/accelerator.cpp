/*
 * Turns an accelerator string into a modifier mask and a neutral key name. parse_accelerator cuts
 * the text at each plus sign, trims and lower-cases the pieces, and looks them up with
 * modifier_named, except for the last, which goes to key_named. The lookups compare with
 * lower-case spellings, so their input must have passed through lower. One unknown or empty piece
 * rejects the whole string.
 */
#include "hotkey/accelerator.h"

#include <utility>

namespace mirelle {
namespace {

// Changes A to Z alone, independent of the locale; other bytes pass through.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint8_t> modifier_named(const std::string& name) {
  if (name == "shift") return mod_shift;
  if (name == "control" || name == "ctrl") return mod_control;
  if (name == "option" || name == "alt") return mod_alt;
  if (name == "command" || name == "cmd" || name == "super") return mod_super;
  // The portable spellings mean Command on Apple systems and Control elsewhere, whereas cmd and
  // command map to mod_super on every platform.
  if (name == "commandorcontrol" || name == "commandorctrl" || name == "cmdorctrl" ||
      name == "cmdorcontrol") {
#ifdef __APPLE__
    return mod_super;
#else
    return mod_control;
#endif
  }
  return std::nullopt;
}

// Lower-case spellings accepted for the keys that are not letters, digits or function keys.
constexpr std::pair<std::string_view, std::string_view> kKeyNames[] = {
    {"space", "Space"},           {"enter", "Enter"},
    {"return", "Enter"},          {"tab", "Tab"},
    {"escape", "Escape"},         {"esc", "Escape"},
    {"backspace", "Backspace"},   {"delete", "Delete"},
    {"del", "Delete"},            {"insert", "Insert"},
    {"home", "Home"},             {"end", "End"},
    {"pageup", "PageUp"},         {"pagedown", "PageDown"},
    {"up", "ArrowUp"},            {"arrowup", "ArrowUp"},
    {"down", "ArrowDown"},        {"arrowdown", "ArrowDown"},
    {"left", "ArrowLeft"},        {"arrowleft", "ArrowLeft"},
    {"right", "ArrowRight"},      {"arrowright", "ArrowRight"},
    {",", "Comma"},               {"comma", "Comma"},
    {".", "Period"},              {"period", "Period"},
    {"/", "Slash"},               {"slash", "Slash"},
    {";", "Semicolon"},           {"semicolon", "Semicolon"},
    {"'", "Quote"},               {"quote", "Quote"},
    {"[", "BracketLeft"},         {"bracketleft", "BracketLeft"},
    {"]", "BracketRight"},        {"bracketright", "BracketRight"},
    {"\\", "Backslash"},          {"backslash", "Backslash"},
    {"`", "Backquote"},           {"backquote", "Backquote"},
    {"-", "Minus"},               {"minus", "Minus"},
    {"=", "Equal"},               {"equal", "Equal"},
    {"numadd", "NumpadAdd"},      {"numpadadd", "NumpadAdd"},
    {"numsubtract", "NumpadSubtract"}, {"numpadsubtract", "NumpadSubtract"},
    {"nummultiply", "NumpadMultiply"}, {"numpadmultiply", "NumpadMultiply"},
    {"numdivide", "NumpadDivide"},     {"numpaddivide", "NumpadDivide"},
    {"numdecimal", "NumpadDecimal"},   {"numpaddecimal", "NumpadDecimal"},
    {"numenter", "NumpadEnter"},       {"numpadenter", "NumpadEnter"},
    {"volumeup", "AudioVolumeUp"},     {"audiovolumeup", "AudioVolumeUp"},
    {"volumedown", "AudioVolumeDown"}, {"audiovolumedown", "AudioVolumeDown"},
    {"volumemute", "AudioVolumeMute"}, {"audiovolumemute", "AudioVolumeMute"},
    {"mediaplaypause", "MediaPlayPause"}, {"mediastop", "MediaStop"},
    {"mediatracknext", "MediaTrackNext"}, {"mediatrackprevious", "MediaTrackPrevious"},
    {"printscreen", "PrintScreen"},    {"scrolllock", "ScrollLock"},
    {"pause", "Pause"},                {"capslock", "CapsLock"},
};

// An empty string is refused, so a prefix with nothing after it does not count as a number.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects a lower-case name and tries the patterned names first: letters, digits, function keys,
// numpad digits. The rest comes from the table. A single f is taken as the letter before the
// function-key test sees it.
std::optional<std::string> key_named(const std::string& name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    return std::string("Key") + static_cast<char>(name[0] - 'a' + 'A');
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return "Digit" + name;
  // keya is the long spelling of a; the recursion gives both the same result, KeyA.
  if (name.size() == 4 && name.starts_with("key") && name[3] >= 'a' && name[3] <= 'z') {
    return key_named(name.substr(3));
  }
  if (name.size() == 6 && name.starts_with("digit")) return key_named(name.substr(5));
  if (name.size() >= 2 && name[0] == 'f' && all_digits(name.substr(1))) {
    // F1 to F24 have at most two digits; a longer run would not even fit an int.
    if (name.size() > 3 || name[1] == '0') return std::nullopt;
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (std::string_view prefix : {"numpad", "num"}) {
    // The exact length allows a single digit: num7 and numpad7 both give Numpad7, while num12
    // falls through to the table and is not found.
    if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && all_digits(name.substr(prefix.size()))) {
      return "Numpad" + name.substr(prefix.size());
    }
  }
  for (const auto& [spelling, key] : kKeyNames) {
    if (name == spelling) return std::string(key);
  }
  return std::nullopt;
}

}  // namespace

// Accepts zero or more modifiers followed by exactly one key. Cmd+Shift+Space yields mod_super,
// then mod_shift, then the key Space, so the mask is 8 | 1 = 9. A repeated modifier changes
// nothing, because the bits are combined with OR.
std::optional<Combination> parse_accelerator(std::string_view text) {
  Combination combination;
  bool have_key = false;
  std::size_t start = 0;
  // The bound includes text.size() so that empty text, or text ending in a plus sign, still
  // produces an empty token, which is then refused.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    std::string_view raw = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    std::string token = lower(trim(raw));
    if (token.empty() || have_key) return std::nullopt;
    bool last = plus == std::string_view::npos;
    // The piece with no plus sign after it must be the key. A key in an earlier position goes to
    // modifier_named and fails there, so Space+Cmd is rejected.
    if (last) {
      auto key = key_named(token);
      if (!key) return std::nullopt;
      combination.key = *key;
      have_key = true;
      break;
    }
    auto modifier = modifier_named(token);
    if (!modifier) return std::nullopt;
    combination.modifiers |= *modifier;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return combination;
}

}  // namespace mirelle
