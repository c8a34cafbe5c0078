# What `make install` puts where, and the Debian package CPack builds from it
# (`./mirelle package`, or `cpack --config build/CPackConfig.cmake`).
# The package holds programs, icons, the desktop entry and the AppStream metadata; user data lives
# in each user's home folder and is never part of it, so removing the package leaves it alone.

include(GNUInstallDirs)
# Packaging takes the programs as built (`./mirelle package` builds first) instead of running the
# whole build again inside CPack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS mirelle mirelle-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${CMAKE_SOURCE_DIR}/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/com.mirelle.app.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/com.mirelle.app.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's documents: the copyright file, and the changelog compressed as policy asks (-n: no
# name or time in the header, so that the same text gives the same bytes).
set(MIRELLE_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MIRELLE_CHANGELOG}")
execute_process(COMMAND gzip -9nc "${MIRELLE_CHANGELOG}" OUTPUT_FILE "${CMAKE_BINARY_DIR}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${CMAKE_BINARY_DIR}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirelle)
foreach(page mirelle.1 mirelle-service.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${page}")
  # The version and the default address come from the release constants (release/release.cmake).
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${page}" "${CMAKE_BINARY_DIR}/man/${page}" @ONLY)
  execute_process(COMMAND gzip -9nc "${CMAKE_BINARY_DIR}/man/${page}" OUTPUT_FILE "${CMAKE_BINARY_DIR}/${page}.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${CMAKE_BINARY_DIR}/${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mirelle developers")
set(CPACK_PACKAGE_CONTACT "The Mirelle developers <packaging@mirelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick-capture notebook with a system-wide hotkey")
set(CPACK_PACKAGE_DESCRIPTION
  "A system-wide hotkey opens a small window over any application: type one\n\
line, press Enter, and focus returns where it was. A local service keeps\n\
every line on this computer and sorts it into topics, folders, people and a\n\
weekly digest. The interface is in Simplified Chinese.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Library packages come from the programs' own links (dpkg-shlibdeps); the icon theme the entry
# and the windows draw from is named here, and the word dictionary the service's organiser reads
# (jieba's dict.txt with parts of speech, from python3-jieba).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The import's readers (zip archives, flomo's HTML) are named as well, so the package says what
# it reads files with even where dpkg-shlibdeps would find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, libzip4, libgumbo1, python3-jieba")
# The pages' body text is Chinese and the bundle carries only the display serif.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# The service loads PostgreSQL's client library only when told to store in PostgreSQL; the
# notebook on a desktop lives in SQLite.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libpq5")
# Stops the users' local services before the programs go (prerm).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
