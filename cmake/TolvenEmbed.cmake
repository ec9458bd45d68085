# tolven_embed(<target> <file> [STRING] [HEX] [NAME <variable>] [PREFIX <prefix>]
#              [RANGE <start> <end>] [PRIVATE|PUBLIC|INTERFACE])
#
# Compiles the bytes of <file> into <target>, as read-only data. At build time TOLVEN
# converts the file into C source, again whenever the file changes, and writes the header
# "<variable>.h", which declares for C and C++:
#   const unsigned char <variable>[]   (const char with STRING; data bytes, then a zero)
#   <variable>_size                    the number of data bytes, a constant expression
#                                      (a macro in C, constexpr std::size_t in C++)
#   <variable>_span                    C++20: std::span<const unsigned char> over the data
#   <variable>_view                    C++17, STRING only: std::string_view over the data
#
# STRING     a zero-terminated string literal, which compiles far faster for large data
# HEX        every byte as a hex item (array form only)
# NAME       the variable; by default the file name with every character other than a
#            letter, digit or underscore made "_" (logo.png gives logo_png)
# PREFIX     put before the variable's name (PREFIX ui_ with logo.png gives ui_logo_png)
# RANGE      only the bytes from offset <start> to offset <end>, both included
# PRIVATE, PUBLIC, INTERFACE
#            who sees the header: PUBLIC by default for libraries, so that what links the
#            library can include it, and PRIVATE for executables
#
# Empty and one-byte files give a valid array too (the tool itself needs two bytes). When
# cross-compiling, the conversion runs TOLVEN_HOST_EXECUTABLE, or a tolven found on the
# build machine's PATH.

include_guard(GLOBAL)

set_property(GLOBAL PROPERTY TOLVEN_EMBED_RUN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TolvenEmbedRun.cmake")

# The generated source is C. A project that enables only CXX gets C as well when it finds
# this package; it has to enable C itself when TOLVEN is a subdirectory (checked below).
if(NOT CMAKE_C_COMPILER_LOADED AND NOT CMAKE_SCRIPT_MODE_FILE)
  enable_language(C)
endif()

function(_tolven_embed_tool out_command out_depends)
  if(NOT CMAKE_CROSSCOMPILING)
    if(NOT TARGET tolven::tolven)
      message(FATAL_ERROR "tolven_embed: the tolven::tolven executable is not known; "
                          "use find_package(tolven) or add_subdirectory of the TOLVEN sources")
    endif()
    set(${out_command} "$<TARGET_FILE:tolven::tolven>" PARENT_SCOPE)
    set(${out_depends} tolven::tolven PARENT_SCOPE)
    return()
  endif()
  # A TOLVEN built for the target machine cannot run here.
  if(NOT TOLVEN_HOST_EXECUTABLE)
    find_program(TOLVEN_HOST_EXECUTABLE tolven NO_CMAKE_FIND_ROOT_PATH
                 DOC "A TOLVEN that runs on the build machine, for tolven_embed() in cross builds")
  endif()
  if(NOT TOLVEN_HOST_EXECUTABLE)
    message(FATAL_ERROR "tolven_embed: cross-compiling needs a TOLVEN that runs on the build "
                        "machine: set TOLVEN_HOST_EXECUTABLE to its path, or put tolven on PATH")
  endif()
  set(${out_command} "${TOLVEN_HOST_EXECUTABLE}" PARENT_SCOPE)
  set(${out_depends} "${TOLVEN_HOST_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# Two embeds that define one symbol would meet at link time, and one would silently read
# the other's data: refused within one target, and wherever a library is involved (its
# symbols reach every program that links it). The same file in two programs is fine.
function(_tolven_embed_register target name file)
  get_target_property(type ${target} TYPE)
  get_property(entries GLOBAL PROPERTY TOLVEN_EMBED_SYMBOLS)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 other_name)
    if(NOT other_name STREQUAL name)
      continue()
    endif()
    list(GET fields 1 other_target)
    list(GET fields 2 other_type)
    list(GET fields 3 other_file)
    if(other_target STREQUAL target OR NOT type STREQUAL "EXECUTABLE"
       OR NOT other_type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "tolven_embed: '${file}' in target '${target}' and '${other_file}' "
                          "in target '${other_target}' would both define the symbol '${name}'; "
                          "give one of them another NAME or a PREFIX")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOLVEN_EMBED_SYMBOLS "${name}|${target}|${type}|${file}")
endfunction()

function(tolven_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 embed "STRING;HEX;PRIVATE;PUBLIC;INTERFACE" "NAME;PREFIX"
                        "RANGE")
  if(embed_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_embed: unknown arguments: ${embed_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tolven_embed: no target named '${target}'")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    message(FATAL_ERROR "tolven_embed: '${target}' compiles nothing; embed into a static, "
                        "shared or object library, or an executable")
  endif()
  if(NOT CMAKE_C_COMPILER_LOADED)
    message(FATAL_ERROR "tolven_embed: the generated source is C, which this directory has not "
                        "enabled; add enable_language(C) (or list C in project()) before "
                        "add_subdirectory of TOLVEN")
  endif()

  set(visibility)
  foreach(keyword PRIVATE PUBLIC INTERFACE)
    if(embed_${keyword})
      list(APPEND visibility ${keyword})
    endif()
  endforeach()
  list(LENGTH visibility visibility_count)
  if(visibility_count GREATER 1)
    message(FATAL_ERROR "tolven_embed: give at most one of PRIVATE, PUBLIC and INTERFACE")
  elseif(visibility_count EQUAL 0)
    set(visibility PUBLIC)
    if(type STREQUAL "EXECUTABLE")
      set(visibility PRIVATE)
    endif()
  endif()

  get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(embed_NAME)
    set(name "${embed_NAME}")
  else()
    get_filename_component(name "${input}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  set(name "${embed_PREFIX}${name}")
  string(LENGTH "${name}" name_length)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name_length GREATER 99)
    message(FATAL_ERROR "tolven_embed: '${name}' is not a valid C name of at most 99 "
                        "characters; give one with NAME")
  endif()

  set(form array)
  if(embed_STRING)
    set(form string)
    if(embed_HEX)
      message(FATAL_ERROR "tolven_embed: HEX has no effect with STRING")
    endif()
  endif()
  set(range)
  if(DEFINED embed_RANGE)
    list(LENGTH embed_RANGE range_length)
    if(NOT range_length EQUAL 2)
      message(FATAL_ERROR "tolven_embed: RANGE takes a start and an end offset")
    endif()
    list(GET embed_RANGE 0 start)
    list(GET embed_RANGE 1 end)
    if(NOT start MATCHES "^[0-9]+$" OR NOT end MATCHES "^[0-9]+$" OR NOT start LESS end)
      message(FATAL_ERROR "tolven_embed: RANGE needs two decimal offsets, start below end")
    endif()
    set(range -DRANGE_START=${start} -DRANGE_END=${end})
  endif()

  _tolven_embed_register(${target} ${name} "${file}")
  _tolven_embed_tool(tool tool_depends)
  get_property(run_script GLOBAL PROPERTY TOLVEN_EMBED_RUN_SCRIPT)

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/tolven_embed/${target}")
  file(MAKE_DIRECTORY "${folder}")
  add_custom_command(
    OUTPUT "${folder}/${name}.c"
    BYPRODUCTS "${folder}/${name}.h"
    COMMAND "${CMAKE_COMMAND}" "-DTOOL=${tool}" "-DINPUT=${input}" "-DNAME=${name}"
            "-DFORM=${form}" "-DHEX=${embed_HEX}" ${range} "-DFOLDER=${folder}"
            "-DLABEL=${file}" -P "${run_script}"
    DEPENDS "${input}" ${tool_depends} "${run_script}"
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)

  # The converted file is compiled through this wrapper, which makes the variable const
  # (so it lands in read-only memory) and silences what the data's own form draws from
  # strict warning flags, for this file only. Nothing in the converted text but its
  # declaration names the variable.
  file(CONFIGURE OUTPUT "${folder}/${name}_data.c" CONTENT [[
/* Made by tolven_embed(). Do not edit. */
#if defined(__clang__)
#pragma clang diagnostic ignored "-Winvalid-source-encoding"
#pragma clang diagnostic ignored "-Wnewline-eof"
#pragma clang diagnostic ignored "-Woverlength-strings"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Woverlength-strings"
#endif
#define @name@ const @name@
#include "@name@.c"
#undef @name@
]] @ONLY)
  set_source_files_properties("${folder}/${name}.c" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${folder}/${name}.c" "${folder}/${name}_data.c")
  target_include_directories(${target} ${visibility} "$<BUILD_INTERFACE:${folder}>")
endfunction()
