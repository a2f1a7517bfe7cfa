# lvp_add_dll(NAME SOURCES... [DEF file.def] [LIBS libs...]): an in-process server or other DLL.
# On Windows a DLL (no "lib" prefix) whose exports the .def file names. Natively a shared library
# that exports only what the .def names (a version script made from its EXPORTS), binds its own
# symbols to itself as a DLL does (-Bsymbolic), and has its DllMain called at load and unload
# (platform/dll/pl_dll_entry.cpp, compiled in after the library's own sources).
function(lvp_add_dll name)
  cmake_parse_arguments(ARG "" "DEF" "LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lvp_os)
  lvp_warnings(${name})
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
    # The .def names the plain exports; on i686 they resolve to the decorated __stdcall symbols.
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
    if(ARG_DEF)
      target_sources(${name} PRIVATE ${ARG_DEF})
    endif()
    return()
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/dll/pl_dll_entry.cpp)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  # Every symbol resolved at link time, as a DLL's are; Clang's sanitizer and coverage run-times
  # live in the executable, so an instrumented Clang build leaves them to it.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (LVP_SANITIZE OR LVP_TSAN OR LVP_FUZZ)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_DEF)
    get_filename_component(_def ${ARG_DEF} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_def})
    file(STRINGS ${_def} _lines)
    set(_exports "")
    set(_in_exports FALSE)
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _line)
      if(_line MATCHES "^EXPORTS")
        set(_in_exports TRUE)
      elseif(_in_exports AND _line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
        string(APPEND _exports "    ${CMAKE_MATCH_1};\n")
      endif()
    endforeach()
    set(_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(WRITE ${_map} "{\n  global:\n${_exports}  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${_map})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map} ${_def})
  endif()
endfunction()

# lvp_target_resources(TARGET file.rc [DEPENDS files...]): the .rc's resources in the target's
# module. On Windows the resource compiler links them in. Natively windres compiles the same .rc
# to a .res, whose bytes are embedded as an ELF note (see platform/include/pl_resource.h); DEPENDS
# names the files the .rc pulls in (a type library, data files).
if(NOT WIN32)
  find_program(LVP_WINDRES NAMES i686-w64-mingw32-windres x86_64-w64-mingw32-windres REQUIRED)
endif()
function(lvp_target_resources target rc)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(_rc ${rc} ABSOLUTE)
  if(WIN32)
    target_sources(${target} PRIVATE ${_rc})
    # Scripts include one another by their path from the repository root ("about/about.rc").
    set_property(SOURCE ${_rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
    if(ARG_DEPENDS)
      set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS "${ARG_DEPENDS}")
    endif()
    return()
  endif()
  get_filename_component(_stem ${rc} NAME_WE)
  get_filename_component(_dir ${_rc} DIRECTORY)
  set(_res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${_stem}.res)
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${target}_${_stem}_res.cpp)
  # The headers a script includes are found where the target's own code finds them, but for the
  # platform's: windres reads the system headers its compiler ships.
  set(_incs "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,/platform/include$>")
  add_custom_command(OUTPUT ${_res}
    COMMAND ${LVP_WINDRES} -O res -I ${_dir} -I ${CMAKE_CURRENT_BINARY_DIR} -I ${PROJECT_SOURCE_DIR}
            -I ${PROJECT_BINARY_DIR} "$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},;-I>>" --preprocessor-arg=-MD --preprocessor-arg=-MF${_res}.d
            --preprocessor-arg=-MT${_res} -o ${_res} ${_rc}
    DEPENDS ${_rc} ${ARG_DEPENDS}
    DEPFILE ${_res}.d
    WORKING_DIRECTORY ${_dir}
    COMMENT "Compiling resources ${rc}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  file(WRITE ${_src}.in
"// Generated: the bytes of ${_stem}.res as this module's resource note.
__asm__(
    \".pushsection .note.lvp.resources, \\\"a\\\", @note\\n\"
    \".balign 4\\n\"
    \".long 4, 2f - 1f, 0x4C565052\\n\"
    \".asciz \\\"LVP\\\"\\n\"
    \"1:\\n\"
    \".incbin \\\"${_res}\\\"\\n\"
    \"2:\\n\"
    \".balign 4\\n\"
    \".popsection\\n\");
")
  configure_file(${_src}.in ${_src} COPYONLY)
  set_source_files_properties(${_src} PROPERTIES OBJECT_DEPENDS ${_res})
  target_sources(${target} PRIVATE ${_src})
endfunction()

# lvp_widl_typelib(OUTPUT file.tlb IDL file.idl [DEPENDS files...] [COMMENT text]): a type library
# compiled by widl for this build's bitness, with the IDL's folder on the include path. It imports
# the standard OLE library, whose description widl reads from the stdole2.tlb that Wine installs.
function(lvp_widl_typelib)
  cmake_parse_arguments(ARG "" "OUTPUT;IDL;COMMENT" "DEPENDS" ${ARGN})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_widl_names x86_64-w64-mingw32-widl widl)
    set(_widl_arch --win64)
  else()
    set(_widl_names i686-w64-mingw32-widl widl)
    set(_widl_arch --win32)
  endif()
  find_program(LVP_WIDL NAMES ${_widl_names} REQUIRED)
  find_path(LVP_STDOLE2_DIR stdole2.tlb PATHS /usr/lib/i386-linux-gnu/wine/i386-windows
    /usr/lib/x86_64-linux-gnu/wine/x86_64-windows NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(_idl ${ARG_IDL} ABSOLUTE)
  get_filename_component(_dir ${_idl} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${LVP_WIDL} ${_widl_arch} -I ${_dir} -L ${LVP_STDOLE2_DIR} -t -o ${ARG_OUTPUT} ${_idl}
    DEPENDS ${_idl} ${ARG_DEPENDS}
    COMMENT "${ARG_COMMENT}")
endfunction()
