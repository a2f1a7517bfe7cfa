# GoogleTest is built from the distribution's source tree for whichever target we compile for.
set(LVP_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
if(WIN32)
  # MinGW's posix thread model gives GoogleTest its std::mutex.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${LVP_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# LVP_GTEST_GROUPED: ON runs all cases of a test program in one process, a ctest test named after
# the program (cmake/gtest-run.sh reruns alone each case that failed there); OFF makes each case a
# ctest test of its own. A Wine process start costs more than most cases, a native one next to
# nothing (natively 22 s per case against 12 s grouped on two cores), but for the sanitizers'
# (74 s against 31 s: the native-asan preset groups them too).
if(WIN32)
  set(_grouped ON)
else()
  set(_grouped OFF)
endif()
option(LVP_GTEST_GROUPED "One ctest test per test program instead of one per case" ${_grouped})

# A test program's files compile in batches: most of their time goes to instantiating the same
# GoogleTest templates in every file. A file whose names in its anonymous namespace repeat
# another's compiles alone (SKIP_UNITY_BUILD_INCLUSION in its folder).
option(LVP_TEST_UNITY "Compile each test program's files in batches (a unity build)" ON)

# lvp_gtest_cases(TARGET [PROPERTIES ...]): the cases of a test program for ctest, with the test
# properties given (a RESOURCE_LOCK, an ENVIRONMENT).
function(lvp_gtest_cases target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(LVP_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  if(LVP_GTEST_GROUPED)
    get_target_property(_emulator ${target} CROSSCOMPILING_EMULATOR)
    if(NOT _emulator)
      set(_emulator "")
    endif()
    add_test(NAME ${target} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/gtest-run.sh -- ${_emulator} $<TARGET_FILE:${target}>)
    # The runner bounds each of its runs; this only backs it up. A program's run is long beside
    # the other tests: ctest starts it early (until it has measured costs of its own).
    set_tests_properties(${target} PROPERTIES TIMEOUT 1800 COST 100 ${ARG_PROPERTIES})
  else()
    # PRE_TEST discovery lists the cases when ctest runs, so Wine is not needed at build time.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
  endif()
endfunction()

# lvp_test(NAME LIBS...): one test program per subsystem from every *.cpp in the folder.
# LVP_TEST_PROPERTIES, when a folder sets it, adds test properties to all of its cases (for
# example a RESOURCE_LOCK for cases that share registry keys).
function(lvp_test name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} lvp_test_support GTest::gtest_main)
  lvp_warnings(${name})
  # The native registry of the tests is a file in the build folder, as the Windows tests' is the
  # registry of their Wine prefix there.
  set(_env "")
  if(NOT WIN32)
    set(_env ENVIRONMENT "LVP_REGISTRY=${CMAKE_BINARY_DIR}/registry")
  endif()
  lvp_gtest_cases(${name} PROPERTIES ${_env} ${LVP_TEST_PROPERTIES})
endfunction()
