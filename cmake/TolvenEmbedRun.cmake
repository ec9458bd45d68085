# Runs at build time for one tolven_embed(): converts the data file, then writes the header
# with the data's size. Called as
#   cmake -DTOOL=... -DINPUT=... -DNAME=... -DFORM=array|string -DFOLDER=...
#         [-DHEX=1] [-DRANGE_START=s -DRANGE_END=e] -DLABEL=... -P TolvenEmbedRun.cmake
# A successful conversion prints nothing; a failing one prints the tool's whole console text
# and fails the build.

cmake_minimum_required(VERSION 3.25)

set(output "${FOLDER}/${NAME}.c")
set(header "${FOLDER}/${NAME}.h")

if(NOT EXISTS "${INPUT}" OR IS_DIRECTORY "${INPUT}")
  message(FATAL_ERROR "tolven_embed: ${LABEL}: '${INPUT}' is not a file")
endif()
file(SIZE "${INPUT}" file_size)

if(DEFINED RANGE_START)
  math(EXPR size "${RANGE_END} - ${RANGE_START} + 1")
else()
  set(size ${file_size})
endif()

if(NOT DEFINED RANGE_START AND file_size LESS 2)
  # The tool wants at least two bytes; an empty placeholder or a single byte is written
  # here, in the form the tool would give it. C has no empty arrays: an empty file gets one
  # zero byte that the size leaves out.
  set(bytes "")
  if(file_size EQUAL 1)
    file(READ "${INPUT}" bytes HEX)
  endif()
  if(FORM STREQUAL "string")
    if(bytes STREQUAL "")
      set(literal "\"\"")
    else()
      set(literal "\"\\x${bytes}\"")
    endif()
    file(WRITE "${output}" "char ${NAME}[]=\n${literal};\n")
  else()
    if(bytes STREQUAL "")
      set(bytes "00")
    endif()
    file(WRITE "${output}" "unsigned char ${NAME}[]=\n\t{\n\t'\\x${bytes}'\n\t};\n")
  endif()
else()
  set(switches /d /v:${NAME})
  if(FORM STREQUAL "string")
    list(APPEND switches /z)
  elseif(HEX)
    list(APPEND switches /x)
  endif()
  if(DEFINED RANGE_START)
    list(APPEND switches /s:${RANGE_START} /e:${RANGE_END})
  endif()
  # The tool takes a leading "/" or "-" for a switch: both files are named relative to the
  # folder it runs in.
  file(RELATIVE_PATH input_relative "${FOLDER}" "${INPUT}")
  if(IS_ABSOLUTE "${input_relative}")
    message(FATAL_ERROR "tolven_embed: ${LABEL}: '${INPUT}' cannot be named relative to "
                        "'${FOLDER}' (another drive?)")
  endif()
  if(NOT input_relative MATCHES "^\\.")
    set(input_relative "./${input_relative}")
  endif()
  execute_process(
    COMMAND "${TOOL}" "${input_relative}" "${NAME}.c" ${switches}
    WORKING_DIRECTORY "${FOLDER}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE console
    ERROR_VARIABLE console)
  if(NOT status STREQUAL "0")
    # A cut-off conversion must not look up to date to the next build.
    file(REMOVE "${output}")
    message(FATAL_ERROR "tolven_embed: ${LABEL}: ${TOOL} failed (status ${status}):\n"
                        "${console}")
  endif()
endif()

# The header is replaced only when its text changes, so that a new content of the same size
# recompiles nothing that includes it.
if(FORM STREQUAL "string")
  set(c_type "char")
else()
  set(c_type "unsigned char")
endif()
set(text "/* Made by tolven_embed() from ${LABEL}. Do not edit. */
#ifndef TOLVEN_EMBED_${NAME}_H
#define TOLVEN_EMBED_${NAME}_H

#ifdef __cplusplus
#include <cstddef>
extern \"C\" const ${c_type} ${NAME}[];
constexpr std::size_t ${NAME}_size = ${size};
")
if(FORM STREQUAL "string")
  string(APPEND text "#if __cplusplus >= 201703L
#include <string_view>
inline constexpr std::string_view ${NAME}_view{${NAME}, ${NAME}_size};
#endif
#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
inline const std::span<const unsigned char> ${NAME}_span{
    reinterpret_cast<const unsigned char*>(${NAME}), ${NAME}_size};
#endif
#endif
")
else()
  string(APPEND text "#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
inline constexpr std::span<const unsigned char> ${NAME}_span{${NAME}, ${NAME}_size};
#endif
#endif
")
endif()
string(APPEND text "#else
#include <stddef.h>
extern const ${c_type} ${NAME}[];
#define ${NAME}_size ((size_t)${size})
#endif

#endif
")
file(WRITE "${header}.new" "${text}")
file(COPY_FILE "${header}.new" "${header}" ONLY_IF_DIFFERENT)
file(REMOVE "${header}.new")
