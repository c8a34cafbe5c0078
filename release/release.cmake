# The release constants, read before project() so that the project's version is the one in
# package.json and every other constant the one in release/release.json. C++ gets them through
# the generated header <mirelle/release.h> (release/release.h.in), the front end through Vite's
# define (release/viteDefines.ts).
file(READ "${CMAKE_CURRENT_LIST_DIR}/../package.json" _mirelle_package)
string(JSON MIRELLE_VERSION GET "${_mirelle_package}" version)
file(READ "${CMAKE_CURRENT_LIST_DIR}/release.json" _mirelle_release)
foreach(key builtAt serviceHost servicePort captchaScriptUrl serviceDataDir)
  string(JSON "MIRELLE_RELEASE_${key}" GET "${_mirelle_release}" ${key})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/../package.json" "${CMAKE_CURRENT_LIST_DIR}/release.json")

# After project(): writes the header into the build tree and puts it on every target's path.
macro(mirelle_release_header)
  configure_file("${CMAKE_SOURCE_DIR}/release/release.h.in" "${CMAKE_BINARY_DIR}/generated/mirelle/release.h" @ONLY)
  include_directories("${CMAKE_BINARY_DIR}/generated")
endmacro()
