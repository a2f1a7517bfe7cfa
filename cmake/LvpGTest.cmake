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
  # PRE_TEST discovery lists the cases when ctest runs, so Wine is not needed at build time.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 ${_env} ${LVP_TEST_PROPERTIES})
endfunction()
