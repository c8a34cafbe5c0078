# Memo reminders: the portable listeners with their tests; the binary shows them through
# platform/gtk/notifications.cpp.

add_library(mirelle_notify STATIC notify/memo_notices.cpp)
target_link_libraries(mirelle_notify PUBLIC mirelle_shell_core)

add_executable(mirelle_notify_tests tests/memo_notices_test.cpp)
target_link_libraries(mirelle_notify_tests PRIVATE mirelle_notify GTest::gtest_main)
gtest_discover_tests(mirelle_notify_tests TEST_PREFIX "shell." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

target_link_libraries(mirelle PRIVATE mirelle_notify)
