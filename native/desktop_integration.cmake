# Desktop integration: the local service started when nothing answers, and the login autostart
# entry. Portable logic with its tests, plus the POSIX host the `mirelle` binary uses.

pkg_check_modules(SHELL_SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)

add_library(mirelle_desktop_integration STATIC
  service_launch/service_launch.cpp
  platform/linux/posix_host.cpp
  service_launch/supervisor.cpp
  service_launch/service_events.cpp
  autostart/autostart.cpp
)
target_link_libraries(mirelle_desktop_integration PUBLIC mirelle_shell_core PRIVATE PkgConfig::SHELL_SOUP)

add_executable(mirelle_integration_tests
  tests/service_launch_test.cpp
  tests/supervisor_test.cpp
  tests/autostart_test.cpp
)
target_link_libraries(mirelle_integration_tests PRIVATE mirelle_desktop_integration GTest::gtest_main)
gtest_discover_tests(mirelle_integration_tests TEST_PREFIX "shell." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

target_link_libraries(mirelle PRIVATE mirelle_desktop_integration)
