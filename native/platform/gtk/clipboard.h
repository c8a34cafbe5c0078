#pragma once
// The X CLIPBOARD selection through GtkClipboard: owner changes, and its text on request.

#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/owned.h"

namespace mirelle::gtk {

// The watch lasts as long as the connection returned.
SignalConnection watch_clipboard(std::function<void()> on_change);
void read_clipboard_text(std::function<void(std::optional<std::string>)> done);

}  // namespace mirelle::gtk
