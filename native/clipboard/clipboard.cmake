# 剪贴板感知 and the blocklist in the shell: the portable watch (part of mirelle_shell_core, since
# the Capture window's show asks it too) and its tests; the binary reads the X clipboard in
# platform/gtk/clipboard.cpp.

add_executable(mirelle_clipboard_tests tests/clipboard_watch_test.cpp)
target_link_libraries(mirelle_clipboard_tests PRIVATE mirelle_shell_core GTest::gtest_main)
gtest_discover_tests(mirelle_clipboard_tests TEST_PREFIX "shell." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
