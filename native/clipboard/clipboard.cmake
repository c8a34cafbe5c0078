# 剪贴板感知 in the shell: the portable watch with its tests; the binary reads the X clipboard in
# platform/gtk/clipboard.cpp.

add_library(mirelle_clipboard STATIC clipboard/clipboard_watch.cpp)
target_link_libraries(mirelle_clipboard PUBLIC mirelle_shell_core)

add_executable(mirelle_clipboard_tests tests/clipboard_watch_test.cpp)
target_link_libraries(mirelle_clipboard_tests PRIVATE mirelle_clipboard GTest::gtest_main)
gtest_discover_tests(mirelle_clipboard_tests TEST_PREFIX "shell." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

target_link_libraries(mirelle PRIVATE mirelle_clipboard)
