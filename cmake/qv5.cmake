# Helpers shared by the folders' build files.

# The game's libraries, one per folder, layered as tests/tree/layers.txt lists the folders: each links
# the libraries of the folders of its own layer and of the layers below it, and of a higher folder
# only while that file still lists an upward include of it or a call into it. The files on the
# orchestration lines form the library above all (qv5orchestration; qv5layered, which the program
# links, groups it with the folders' libraries). A call into a folder that the caller does not link
# fails the build (cmake/link_layers.py, run on the libraries before qv5game is made). qv5game holds
# every object of the game in one archive, for the tests and tools.
function(qv5_game_layers)
  file(STRINGS ${CMAKE_SOURCE_DIR}/tests/tree/layers.txt lines)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tree/layers.txt)
  set(folders "")
  set(orchestration "")
  set(below "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    separate_arguments(words UNIX_COMMAND "${line}")
    list(GET words 0 first)
    if(first STREQUAL "orchestration:")
      list(REMOVE_AT words 0)
      list(APPEND orchestration ${words})
    elseif(first STREQUAL "calls:")
      list(GET words 1 from)
      list(GET words 2 to)
      list(APPEND links_${from} ${to})
    elseif(first MATCHES "/")
      list(GET words 1 header)
      string(REGEX REPLACE "/.*" "" from "${first}")
      string(REGEX REPLACE "/.*" "" to "${header}")
      list(APPEND links_${from} ${to})
    else()
      foreach(folder IN LISTS words)
        set(links_${folder} ${below} ${words})
        list(REMOVE_ITEM links_${folder} ${folder})
      endforeach()
      list(APPEND below ${words})
      list(APPEND folders ${words})
    endif()
  endforeach()
  list(TRANSFORM orchestration PREPEND ${CMAKE_SOURCE_DIR}/)

  set(check_args "")
  set(archives "")
  foreach(folder IN LISTS folders)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
    list(REMOVE_ITEM srcs ${orchestration})
    add_library(qv5_${folder}_objects OBJECT ${srcs})
    target_include_directories(qv5_${folder}_objects PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(qv5_${folder}_objects PUBLIC qv5platform ZLIB::ZLIB Threads::Threads)
    add_library(qv5_${folder} STATIC $<TARGET_OBJECTS:qv5_${folder}_objects>)
    target_include_directories(qv5_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(qv5_${folder} PUBLIC qv5platform ZLIB::ZLIB Threads::Threads)
    target_sources(qv5game PRIVATE $<TARGET_OBJECTS:qv5_${folder}_objects>)
    list(APPEND archives qv5_${folder})
  endforeach()
  foreach(folder IN LISTS folders)
    list(REMOVE_DUPLICATES links_${folder})
    list(REMOVE_ITEM links_${folder} ${folder})
    set(libs ${links_${folder}})
    list(TRANSFORM libs PREPEND qv5_)
    target_link_libraries(qv5_${folder} PUBLIC ${libs})
    string(JOIN "," linked ${links_${folder}})
    list(APPEND check_args "${folder}=$<TARGET_FILE:qv5_${folder}>=${linked}")
  endforeach()

  add_library(qv5orchestration_objects OBJECT ${orchestration})
  target_include_directories(qv5orchestration_objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qv5orchestration_objects PUBLIC qv5platform ZLIB::ZLIB Threads::Threads)
  add_library(qv5orchestration STATIC $<TARGET_OBJECTS:qv5orchestration_objects>)
  # The folders call the operations they declare and the orchestration defines (the main loop's
  # pass, the screens' creation): the program links the orchestration and the folders as one group.
  add_library(qv5layered INTERFACE)
  string(JOIN "," grouped qv5orchestration ${archives})
  target_link_libraries(qv5layered INTERFACE "$<LINK_GROUP:RESCAN,${grouped}>")
  target_sources(qv5game PRIVATE $<TARGET_OBJECTS:qv5orchestration_objects>)

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(stamp ${CMAKE_BINARY_DIR}/qv5layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/link_layers.py ${stamp} ${check_args}
    DEPENDS ${archives} ${CMAKE_SOURCE_DIR}/cmake/link_layers.py
    COMMENT "Checking the calls between the game's folders against their layers"
    VERBATIM)
  add_custom_target(qv5layers DEPENDS ${stamp})
  add_dependencies(qv5game qv5layers)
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
