# Line tables for our own sources in every build type: from them the
# last-resort dialog names where an error was raised (file and line, and
# the calls inlined into a frame), in a Release build too. They change no
# instruction: the program as loaded is the same byte for byte but for its
# build ID, since they lie in sections that are never loaded, read only
# when the dialog names a raise. Only the file is larger; the linker
# compresses them (zlib, which libbacktrace reads), so the Release
# program's file grows about twice rather than five times. A build type
# whose flags ask for debug information themselves (or say -g0) keeps what
# it asks. VORNIC_LINE_TABLES tells the tests of the raise sites whether
# our sources carry line tables (1 or 0; in a multi-config build, an
# expression of the configuration).
option(VORNIC_KEEP_LINE_TABLES "Line tables in every build type, for the raise sites of the last-resort dialog" ON)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(vornic_line_tables_flag -gline-tables-only)
else()
  set(vornic_line_tables_flag -g1)
endif()
include(CheckLinkerFlag)
check_linker_flag(CXX -gz VORNIC_LINKER_COMPRESSES_DEBUG_SECTIONS)

# Whether a build type's flags ask for debug information: the last -g
# option decides (ON, or OFF for -g0); none: empty.
function(vornic_debug_info_asked config out)
  string(TOUPPER "${config}" upper)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
  set(asked "")
  foreach(flag IN LISTS flags)
    if(flag STREQUAL "-g0")
      set(asked OFF)
    elseif(flag MATCHES "^-g")
      set(asked ON)
    endif()
  endforeach()
  set(${out} "${asked}" PARENT_SCOPE)
endfunction()

# Adds the line tables (and their compression) where the build type asks
# for no debug information, and sets VORNIC_LINE_TABLES. A
# single-configuration build decides for its one build type (which may have
# no name); a multi-configuration build, for each configuration.
get_property(vornic_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT vornic_multi_config)
  vornic_debug_info_asked("${CMAKE_BUILD_TYPE}" asked)
  if(asked STREQUAL "" AND VORNIC_KEEP_LINE_TABLES)
    add_compile_options(${vornic_line_tables_flag})
    if(VORNIC_LINKER_COMPRESSES_DEBUG_SECTIONS)
      add_link_options(-gz)
    endif()
    set(VORNIC_LINE_TABLES 1)
  elseif(asked)
    set(VORNIC_LINE_TABLES 1)
  else()
    set(VORNIC_LINE_TABLES 0)
  endif()
else()
  set(carrying "")
  foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
    vornic_debug_info_asked("${config}" asked)
    if(asked STREQUAL "" AND VORNIC_KEEP_LINE_TABLES)
      add_compile_options($<$<CONFIG:${config}>:${vornic_line_tables_flag}>)
      if(VORNIC_LINKER_COMPRESSES_DEBUG_SECTIONS)
        add_link_options($<$<CONFIG:${config}>:-gz>)
      endif()
      list(APPEND carrying ${config})
    elseif(asked)
      list(APPEND carrying ${config})
    endif()
  endforeach()
  if(carrying)
    list(JOIN carrying "," carrying)
    set(VORNIC_LINE_TABLES "$<BOOL:$<$<CONFIG:${carrying}>:1>>")
  else()
    set(VORNIC_LINE_TABLES 0)
  endif()
endif()
