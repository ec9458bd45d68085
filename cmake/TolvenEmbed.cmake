# tolven_embed(<target> <file> [STRING] [HEX] [NAME <variable>] [RANGE <start> <end>])
#
# Compiles the bytes of <file> into <target>. At build time TOLVEN converts the file into
# C source, regenerated whenever the file changes. The target can then use, through
# #include "<variable>.h" (C or C++):
#   unsigned char <variable>[]   (or char <variable>[] with STRING)
#   const size_t  <variable>_size  the number of data bytes (without the STRING terminator)
#
# STRING     a zero-terminated string literal, which compiles far faster for large data
# HEX        every byte as a hex item (array form only)
# NAME       the variable; by default the file name with every other character than a
#            letter, digit or underscore made "_" (logo.png gives logo_png)
# RANGE      convert only the bytes from offset <start> to offset <end>, both included

include_guard(GLOBAL)

function(tolven_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 embed "STRING;HEX" "NAME" "RANGE")
  if(embed_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_embed: unknown arguments: ${embed_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tolven_embed: no target named '${target}'")
  endif()
  if(NOT TARGET tolven::tolven)
    message(FATAL_ERROR "tolven_embed: the tolven::tolven executable is not known; "
                        "use find_package(tolven) or add_subdirectory of the TOLVEN sources")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "tolven_embed: the generated source is C; enable the C language "
                        "(for example project(name C CXX))")
  endif()

  get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(embed_NAME)
    set(name "${embed_NAME}")
  else()
    get_filename_component(name "${input}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  string(LENGTH "${name}" name_length)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name_length GREATER 99)
    message(FATAL_ERROR "tolven_embed: '${name}' is not a valid C name of at most 99 "
                        "characters; give one with NAME")
  endif()

  set(switches /d)
  if(embed_STRING)
    list(APPEND switches /z)
    set(type "char")
    set(size "sizeof ${name} - 1")
  else()
    set(type "unsigned char")
    set(size "sizeof ${name}")
  endif()
  if(embed_HEX)
    if(embed_STRING)
      message(FATAL_ERROR "tolven_embed: HEX has no effect with STRING")
    endif()
    list(APPEND switches /x)
  endif()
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
    list(APPEND switches /s:${start} /e:${end})
  endif()
  list(APPEND switches /v:${name})

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/tolven_embed/${target}")
  set(output "${folder}/${name}.c")
  file(MAKE_DIRECTORY "${folder}")
  # The tool takes a leading "/" or "-" for a switch: name both files relative to the
  # folder it runs in.
  file(RELATIVE_PATH input_relative "${folder}" "${input}")
  if(IS_ABSOLUTE "${input_relative}")
    message(FATAL_ERROR "tolven_embed: '${input}' cannot be named relative to '${folder}'")
  endif()
  if(input_relative MATCHES "^-")
    set(input_relative "./${input_relative}")
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND tolven::tolven "${input_relative}" "${name}.c" ${switches}
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input}" tolven::tolven
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)

  # The converted file holds only the definition; a wrapper adds the size beside it.
  file(CONFIGURE OUTPUT "${folder}/${name}_embed.c" CONTENT [[
#include <stddef.h>
#include "@name@.c"
const size_t @name@_size = @size@;
]] @ONLY)
  file(CONFIGURE OUTPUT "${folder}/${name}.h" CONTENT [[
#ifndef TOLVEN_EMBED_@name@_H
#define TOLVEN_EMBED_@name@_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
extern @type@ @name@[];
extern const size_t @name@_size;
#ifdef __cplusplus
}
#endif
#endif
]] @ONLY)
  set_source_files_properties("${output}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${output}" "${folder}/${name}_embed.c")
  target_include_directories(${target} PRIVATE "${folder}")
endfunction()
