#pragma once
// Questions to the session bus itself.

namespace mirelle::gtk {

// Someone owns `name` on the session bus (a running instance, a tray watcher). False without a
// bus, or when the bus does not answer within 2 s.
bool session_bus_name_owned(const char* name);

}  // namespace mirelle::gtk
