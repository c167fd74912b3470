# Shared build rules: warnings, sanitizers, and the two kinds of test.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

if(KORVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KORVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KORVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORVA_SANITIZE must be empty, address or thread")
endif()
if(NOT KORVA_SANITIZE STREQUAL "")
  # The standard library checks its own bounds too: an index past the end of a vector or a
  # deque, or front() of an empty one, stops the program where the sanitizers may see only
  # a read of memory that happens to be ours.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

# korva_test(<name> SOURCES <files...> LIBS <targets...> [GTEST])
# Builds one test program and registers it with CTest. GUI and timer tests run on the
# offscreen platform; every test gets a program folder of its own under the build tree
# so that tests never write into the shipped run folder.
function(korva_test name)
  cmake_parse_arguments(T "GTEST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  # The shared test helpers of tests/support.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  korva_test_environment(${name} offscreen)
endfunction()

# korva_test_child(<test> <program> <macro> SOURCES <files...> LIBS <targets...>)
# Builds a small program that a test starts as its child, and hands the test its path as
# the string macro <macro>.
function(korva_test_child test program macro)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${program} ${C_SOURCES})
  target_link_libraries(${program} PRIVATE ${C_LIBS})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${test} PRIVATE ${macro}="$<TARGET_FILE:${program}>")
  add_dependencies(${test} ${program})
endfunction()

# korva_test_on_x(<test program> <test functions...>)
# Runs these functions of a Qt test program once more as on a desktop (tests/support/xdesktop:
# a virtual X server with the session and accessibility buses), for what only a desktop has:
# the X primary selection, the notices to assistive technology. Without xvfb-run they are
# not run.
function(korva_test_on_x program)
  find_program(KORVA_XVFB_RUN xvfb-run)
  if(NOT KORVA_XVFB_RUN)
    message(STATUS "xvfb-run not found: ${program} runs on the offscreen platform only")
    return()
  endif()
  set(name ${program}_x)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/xdesktop $<TARGET_FILE:${program}> ${ARGN})
  korva_test_environment(${name} xcb)
  # Here a skip would hide the very thing this run is for.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "SKIP   :")
endfunction()

# The platform, a program folder of its own under the build tree, and the sanitizer's
# settings for one registered test.
function(korva_test_environment name platform)
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  # Qt is not built with the thread sanitizer: what its own threads (image conversion,
  # painting) do to each other's memory is left to Qt's locks, which the sanitizer
  # cannot see, so only calls from our code are checked. The sanitizer splits its options
  # at blanks too: the path is quoted for a tree in a folder with a blank in its name.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=${platform};KORVANET_HOME=${home};KORVANET_RUN=${KORVA_RUN_DIR};TSAN_OPTIONS=suppressions='${PROJECT_SOURCE_DIR}/cmake/tsan.supp':die_after_fork=0:ignore_noninstrumented_modules=1")
  file(MAKE_DIRECTORY ${home})
endfunction()
