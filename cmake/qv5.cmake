# Helpers shared by the folders' build files.

# A game folder: every .cpp in it (but *_main.cpp) becomes an object library folded into qv5game.
function(qv5_game_folder folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_library(qv5_${folder} OBJECT ${srcs})
  target_include_directories(qv5_${folder} PUBLIC ${CMAKE_SOURCE_DIR} ${QV5_GENERATED_DIR})
  add_dependencies(qv5_${folder} qv5ids_header)
  target_link_libraries(qv5_${folder} PUBLIC qv5platform ZLIB::ZLIB)
  target_sources(qv5game PRIVATE $<TARGET_OBJECTS:qv5_${folder}>)
endfunction()

# Environment every test runs in: headless stand-ins and the build's installation.
set(QV5_TEST_ENV
  "QV5_HEADLESS=1"
  "SDL_VIDEODRIVER=dummy"
  "SDL_AUDIODRIVER=dummy"
  "QV5_GAME_DIR=${QV5_GAME_DIR}"
  "QV5_SYSTEM_DIR=${QV5_SYSTEM_DIR}"
  "QV5_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "QV5_BINARY_DIR=${CMAKE_BINARY_DIR}"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1")

# How a discovered test's verdict is read: the program exits 0 from its fatal-error path, so an exit
# code of 0 alone would pass a test that died half-way. A test passes only when GoogleTest reports it
# passed, and fails when a sanitizer reported anything, whatever the exit code.
set(QV5_TEST_VERDICT
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
  FAIL_REGULAR_EXPRESSION "ERROR: (Address|Leak)Sanitizer|runtime error:")

# A test executable from the given sources, linked with the game library, its cases found by ctest.
# PRIVATE_INSTALLATION: the program works in a copy of the installation of its own (see
# tests/support), so that programs that map or write the installation run side by side.
# WHOLE: beside the entry per case, one entry runs the program whole with its cases shuffled, so
# that a test that leans on the state another left fails; it starts early, being the longest.
function(qv5_add_test name)
  cmake_parse_arguments(T "PRIVATE_INSTALLATION;WHOLE" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qv5testsupport qv5game ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env ${QV5_TEST_ENV})
  if(T_PRIVATE_INSTALLATION)
    list(APPEND env "QV5_PRIVATE_INSTALLATION=1")
  endif()
  # The environment goes through env(1) as the launcher: a list given as the ENVIRONMENT property
  # of discovered tests would reach them with its first entry only.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 300 ${QV5_TEST_VERDICT} ${T_PROPERTIES})
  if(NOT T_WHOLE)
    return()
  endif()
  # One shuffled order, the same in every run, so that a failure repeats; another seed tries another.
  add_test(NAME ${name}_whole COMMAND /usr/bin/env ${env} $<TARGET_FILE:${name}> --gtest_shuffle --gtest_random_seed=1
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name}_whole PROPERTIES TIMEOUT 1500 COST 1000 LABELS whole ${T_PROPERTIES}
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|ERROR: (Address|Leak)Sanitizer|runtime error:")
endfunction()
