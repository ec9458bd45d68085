# The steps that run over a bundle's files before they are bundled (PREPROCESS). Included
# by TolvenEmbed.cmake; tolven_bundle() calls what is here.

include_guard(GLOBAL)

# The tool of a named preprocess step, found once, or a stop that names the tool and the
# Debian package that has it.
function(_tolven_preprocess_tool step out_command)
  if(step STREQUAL "xml-stripblanks")
    find_program(TOLVEN_XMLLINT_EXECUTABLE xmllint DOC "xmllint, for PREPROCESS xml-stripblanks")
    if(NOT TOLVEN_XMLLINT_EXECUTABLE)
      message(FATAL_ERROR "tolven_bundle: PREPROCESS xml-stripblanks runs xmllint, which is not "
                          "found; install it (Debian: libxml2-utils) or set "
                          "TOLVEN_XMLLINT_EXECUTABLE to its path")
    endif()
    set(${out_command} "${TOLVEN_XMLLINT_EXECUTABLE}" --nonet --noblanks --output @OUTPUT@
                       @INPUT@ PARENT_SCOPE)
  elseif(step STREQUAL "json-stripblanks")
    find_program(TOLVEN_JSON_GLIB_FORMAT_EXECUTABLE json-glib-format
                 DOC "json-glib-format, for PREPROCESS json-stripblanks")
    if(NOT TOLVEN_JSON_GLIB_FORMAT_EXECUTABLE)
      message(FATAL_ERROR "tolven_bundle: PREPROCESS json-stripblanks runs json-glib-format, "
                          "which is not found; install it (Debian: json-glib-tools) or set "
                          "TOLVEN_JSON_GLIB_FORMAT_EXECUTABLE to its path")
    endif()
    set(${out_command} "${TOLVEN_JSON_GLIB_FORMAT_EXECUTABLE}" --output=@OUTPUT@ @INPUT@
                       PARENT_SCOPE)
  else()
    message(FATAL_ERROR "tolven_bundle: PREPROCESS '${step}' is not known; give "
                        "xml-stripblanks, json-stripblanks or COMMAND <command> <arg>...")
  endif()
endfunction()

# The file the bundle reads for `input` at `path` once the commands of `chain` ran over it
# ("-" for none; a chain is steps joined by ",", or COMMAND and its words joined by
# the unit separator, 31). Each run is a rule of its own, writing under `folder` in a subfolder named by the
# path's digest, so that no two outputs collide, with the file's own name where it is plain.
function(_tolven_preprocess folder input path chain out_file)
  if(chain STREQUAL "-" OR chain STREQUAL "")
    set(${out_file} "${input}" PARENT_SCOPE)
    return()
  endif()
  string(MD5 digest "${path}")
  get_filename_component(leaf "${input}" NAME)
  if(NOT leaf MATCHES "^[A-Za-z0-9_.+-]+$" OR leaf MATCHES "^[.-]")
    set(leaf "file")
  endif()
  string(ASCII 31 unit)
  string(FIND "${chain}" "COMMAND${unit}" command_at)
  if(command_at EQUAL 0)
    string(SUBSTRING "${chain}" 8 -1 words)
    string(REPLACE "${unit}" ";" words "${words}")
    set(commands "command")
    set(command_0 ${words})
  else()
    string(REPLACE "," ";" named "${chain}")
    set(commands)
    set(index 0)
    foreach(step IN LISTS named)
      _tolven_preprocess_tool("${step}" "command_${index}")
      list(APPEND commands "${step}")
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  file(MAKE_DIRECTORY "${folder}/${digest}")
  set(from "${input}")
  set(index 0)
  list(LENGTH commands count)
  foreach(step IN LISTS commands)
    math(EXPR next "${index} + 1")
    if(next EQUAL count)
      set(to "${folder}/${digest}/${leaf}")
    else()
      set(to "${folder}/${digest}/${next}.${leaf}")
    endif()
    set(words)
    foreach(word IN LISTS command_${index})
      string(REPLACE "@INPUT@" "${from}" word "${word}")
      string(REPLACE "@OUTPUT@" "${to}" word "${word}")
      list(APPEND words "${word}")
    endforeach()
    add_custom_command(
      OUTPUT "${to}"
      COMMAND ${words}
      DEPENDS "${from}"
      COMMENT "Preprocessing ${path} (${step})"
      VERBATIM)
    set(from "${to}")
    set(index ${next})
  endforeach()
  set(${out_file} "${from}" PARENT_SCOPE)
endfunction()
