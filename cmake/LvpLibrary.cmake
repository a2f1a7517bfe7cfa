# lvp_library(NAME [EXCLUDE files...] [DEPS ...]): one static library per subsystem folder, built
# from every source file in that folder, so that adding a file never means editing a list.
# EXCLUDE names files (relative to the folder) that another library of the folder builds.
# The folder's include/ is the library's include directory and holds its headers as
# include/<folder>/*.h, so "diag/trace.h" is found only by what links lvp_diag: DEPS names the
# libraries below it, and an include of one above does not build.
function(lvp_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  foreach(_file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    lvp_warnings(${name})
  else()
    # A folder whose sources have not landed yet still links as a dependency.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
