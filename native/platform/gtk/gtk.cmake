# The Linux backend and the `mirelle` binary, with the built front end compiled in.

pkg_check_modules(SHELL_GTK REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 x11 xres)
enable_language(ASM)

# A missing bundle fails the shell's build step (embed_assets says what to run), not the whole
# configuration: the service builds without it.
if(NOT EXISTS "${MIRELLE_WEB_DIST}/index.html")
  message(WARNING
    "The front-end bundle is missing: ${MIRELLE_WEB_DIST}/index.html does not exist. "
    "Build it with `npm run build:web` (./mirelle build does both) before building the shell.")
endif()

add_executable(mirelle_embed_assets embed/embed_assets.cpp)
target_link_libraries(mirelle_embed_assets PRIVATE ZLIB::ZLIB)

# Every file of the bundle is a dependency, so the binary always carries the current build.
# CONFIGURE_DEPENDS re-globs on each build: new hashed file names are picked up.
file(GLOB_RECURSE MIRELLE_WEB_FILES CONFIGURE_DEPENDS "${MIRELLE_WEB_DIST}/*")
set(MIRELLE_ASSETS_DIR "${CMAKE_CURRENT_BINARY_DIR}/assets")
add_custom_command(
  OUTPUT "${MIRELLE_ASSETS_DIR}/assets_table.cpp" "${MIRELLE_ASSETS_DIR}/assets_blob.S" "${MIRELLE_ASSETS_DIR}/assets.bin"
  COMMAND mirelle_embed_assets "${MIRELLE_WEB_DIST}" "${MIRELLE_ASSETS_DIR}"
  DEPENDS mirelle_embed_assets ${MIRELLE_WEB_FILES}
  COMMENT "Embedding the front-end bundle"
  VERBATIM)
set_source_files_properties("${MIRELLE_ASSETS_DIR}/assets_blob.S" PROPERTIES
  OBJECT_DEPENDS "${MIRELLE_ASSETS_DIR}/assets.bin")

add_executable(mirelle
  platform/gtk/main.cpp
  platform/gtk/assets.cpp
  platform/gtk/gtk_platform.cpp
  platform/gtk/clipboard.cpp
  platform/gtk/icons.cpp
  platform/gtk/notifications.cpp
  platform/gtk/page_scripts.cpp
  platform/gtk/session_bus.cpp
  platform/gtk/tray.cpp
  platform/gtk/tray_fallback.cpp
  platform/gtk/web_context.cpp
  platform/gtk/web_view.cpp
  platform/gtk/hotkey_session.cpp
  platform/gtk/portal_shortcuts.cpp
  platform/gtk/wayland_session.cpp
  platform/gtk/x11_focus.cpp
  platform/gtk/x11_hotkey.cpp
  platform/gtk/x11_keyboard.cpp
  "${MIRELLE_ASSETS_DIR}/assets_table.cpp"
  "${MIRELLE_ASSETS_DIR}/assets_blob.S"
)
target_link_libraries(mirelle PRIVATE mirelle_shell_core PkgConfig::SHELL_GTK ZLIB::ZLIB)
