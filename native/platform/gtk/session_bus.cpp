/*
 * Asks the bus daemon whether a name has an owner, blocking the caller; a missing bus, an error or
 * a two-second timeout also gives false.
 */
#include "platform/gtk/session_bus.h"

#include <gio/gio.h>

#include "platform/gtk/owned.h"

namespace mirelle::gtk {

bool session_bus_name_owned(const char* name) {
  GErrorSlot error;
  GObjectPtr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())};
  if (!bus) return false;
  Owned<GVariant, &g_variant_unref> reply{g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, error.out())};
  if (!reply) return false;
  // "b" writes a gboolean, which is int-sized; a C++ bool would be too small.
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace mirelle::gtk
