# tolven_embed(<target> <file> [STRING] [HEX] [ASSEMBLER] [NAME <variable>] [PREFIX <prefix>]
#              [RANGE <start> <end>] [ALIGN <n>] [SECTION <name>] [DEPENDS <dependency>...]
#              [PRIVATE|PUBLIC|INTERFACE])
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
# ASSEMBLER  the bytes reach the object through the assembler (.incbin), for large data
#            with gcc and clang
# NAME       the variable; by default the file name with every character other than a
#            letter, digit or underscore made "_" (logo.png gives logo_png)
# PREFIX     put before the variable's name (PREFIX ui_ with logo.png gives ui_logo_png)
# RANGE      only the bytes from offset <start> to offset <end>, both included
# ALIGN      the data starts at a multiple of <n>, a power of two
# SECTION    the data is placed in the section <name>
# DEPENDS    more dependencies of the conversion (the target that makes a generated file)
# PRIVATE, PUBLIC, INTERFACE
#            who sees the header: PUBLIC by default for libraries, so that what links the
#            library can include it, and PRIVATE for executables
#
# A shared library exports its data and its users import it. The full reference is the
# README's "Build integration".
#
# The conversion runs tolven-embed (see its man page), which the Meson and Make recipes
# use as well. Empty and one-byte files give a valid array too. When cross-compiling it runs
# a tolven-embed for the build machine: TOLVEN_EMBED_HOST_EXECUTABLE, the one beside
# TOLVEN_HOST_EXECUTABLE, or one found on the build machine's PATH.

include_guard(GLOBAL)

# The generated source is C. A project that enables only CXX gets C as well when it finds
# this package; it has to enable C itself when TOLVEN is a subdirectory (checked below).
if(NOT CMAKE_C_COMPILER_LOADED AND NOT CMAKE_SCRIPT_MODE_FILE)
  enable_language(C)
endif()

function(_tolven_embed_tool out_command out_depends)
  if(NOT CMAKE_CROSSCOMPILING)
    if(NOT TARGET tolven::embed)
      message(FATAL_ERROR "tolven_embed: the tolven::embed executable is not known; "
                          "use find_package(tolven) or add_subdirectory of the TOLVEN sources")
    endif()
    set(${out_command} "$<TARGET_FILE:tolven::embed>" PARENT_SCOPE)
    set(${out_depends} tolven::embed PARENT_SCOPE)
    return()
  endif()
  # A tolven-embed built for the target machine cannot run here.
  if(NOT TOLVEN_EMBED_HOST_EXECUTABLE AND TOLVEN_HOST_EXECUTABLE)
    get_filename_component(host_folder "${TOLVEN_HOST_EXECUTABLE}" DIRECTORY)
    find_program(TOLVEN_EMBED_HOST_EXECUTABLE tolven-embed PATHS "${host_folder}" NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT TOLVEN_EMBED_HOST_EXECUTABLE)
    find_program(TOLVEN_EMBED_HOST_EXECUTABLE tolven-embed NO_CMAKE_FIND_ROOT_PATH
                 DOC "A tolven-embed that runs on the build machine, for cross builds")
  endif()
  if(NOT TOLVEN_EMBED_HOST_EXECUTABLE)
    message(FATAL_ERROR "tolven_embed: cross-compiling needs a tolven-embed that runs on the "
                        "build machine: set TOLVEN_EMBED_HOST_EXECUTABLE to its path (or "
                        "TOLVEN_HOST_EXECUTABLE to a tolven installed beside one), or put "
                        "tolven-embed on PATH")
  endif()
  set(${out_command} "${TOLVEN_EMBED_HOST_EXECUTABLE}" PARENT_SCOPE)
  set(${out_depends} "${TOLVEN_EMBED_HOST_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# Refuses a name that the generated header's includers could meet elsewhere: the same list
# and rules as tolven-embed's own check, at configure time. A header named like a standard
# one would hide it from everything that has the folder on its include path (on some file
# systems whatever the case of its letters).
function(_tolven_embed_check_name name)
  string(LENGTH "${name}" name_length)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name_length GREATER 99)
    message(FATAL_ERROR "tolven_embed: '${name}' is not a valid C name of at most 99 "
                        "characters; give one with NAME")
  endif()
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenReservedNames.txt" reserved
       REGEX "^[A-Za-z_]")
  if(name MATCHES "^_[_A-Z]" OR name IN_LIST reserved)
    message(FATAL_ERROR "tolven_embed: '${name}' is a keyword, a reserved identifier, a "
                        "standard macro or a name of the C, C++ or POSIX library, which the "
                        "header's includers would meet; give another with NAME or PREFIX")
  endif()
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenStandardHeaders.txt" headers
       REGEX "^[A-Za-z_]")
  string(TOLOWER "${name}" lower)
  if(lower IN_LIST headers)
    message(FATAL_ERROR "tolven_embed: the header '${name}.h' would hide the standard header "
                        "<${lower}.h>; give the variable another NAME or a PREFIX")
  endif()
endfunction()

# What the build rules can carry: CMake splits arguments at ';' and takes '\' for a
# separator and "x:" for a drive, Ninja and Make give '$' a meaning of their own, Make also
# ':' and '#'.
function(_tolven_embed_check_path path)
  set(rest "${path}")
  if(CMAKE_HOST_WIN32)
    string(REGEX REPLACE "^[A-Za-z]:[/\\]" "" rest "${path}")
  endif()
  set(bad "")
  foreach(character ";" "$" "\\" ":" "#")
    string(FIND "${rest}" "${character}" at)
    if(at GREATER_EQUAL 0)
      set(bad "${character}")
      break()
    endif()
  endforeach()
  if(bad STREQUAL "" AND rest MATCHES "[\n\r]")
    set(bad "a line end")
  endif()
  if(NOT bad STREQUAL "")
    message(FATAL_ERROR "tolven_embed: the path '${path}' holds '${bad}', which CMake, Ninja or "
                        "Make rules cannot carry; rename the file, or copy it to a plain name "
                        "with configure_file(... COPYONLY) and embed the copy")
  endif()
endfunction()

# Two embeds whose headers declare one name would meet at link time or in one source, and
# one could silently read the other's data: refused within one target, and wherever a
# library is involved (its symbols reach every program that links it). The same file in two
# programs is fine. `symbols` are all the names the embed's header declares.
function(_tolven_embed_register target name file)
  get_target_property(type ${target} TYPE)
  set(symbols ${ARGN})
  foreach(symbol IN LISTS symbols)
    get_property(others GLOBAL PROPERTY "TOLVEN_EMBED_SYMBOL_${symbol}")
    foreach(other IN LISTS others)
      get_property(other_type GLOBAL PROPERTY "TOLVEN_EMBED_TYPE_${other}")
      if(other STREQUAL target OR NOT type STREQUAL "EXECUTABLE"
         OR NOT other_type STREQUAL "EXECUTABLE")
        get_property(other_file GLOBAL PROPERTY "TOLVEN_EMBED_FILE_${symbol}@${other}")
        get_property(other_name GLOBAL PROPERTY "TOLVEN_EMBED_NAME_${symbol}@${other}")
        set(names "")
        if(NOT other_name STREQUAL name)
          set(names " (embedded as '${name}' and '${other_name}')")
        endif()
        message(FATAL_ERROR "tolven_embed: '${file}' in target '${target}' and '${other_file}' "
                            "in target '${other}' would both define the symbol "
                            "'${symbol}'${names}; give one of them another NAME or a PREFIX")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY "TOLVEN_EMBED_TYPE_${target}" "${type}")
  foreach(symbol IN LISTS symbols)
    set_property(GLOBAL APPEND PROPERTY "TOLVEN_EMBED_SYMBOL_${symbol}" "${target}")
    set_property(GLOBAL PROPERTY "TOLVEN_EMBED_FILE_${symbol}@${target}" "${file}")
    set_property(GLOBAL PROPERTY "TOLVEN_EMBED_NAME_${symbol}@${target}" "${name}")
  endforeach()
endfunction()

# Who sees a target's generated headers: the keyword given, else PUBLIC for libraries (so
# that what links them can include the headers) and PRIVATE for executables.
function(_tolven_embed_visibility target private public interface out_visibility)
  set(visibility)
  foreach(keyword PRIVATE PUBLIC INTERFACE)
    string(TOLOWER ${keyword} given)
    if(${given})
      list(APPEND visibility ${keyword})
    endif()
  endforeach()
  list(LENGTH visibility visibility_count)
  if(visibility_count GREATER 1)
    message(FATAL_ERROR "tolven_embed: give at most one of PRIVATE, PUBLIC and INTERFACE")
  elseif(visibility_count EQUAL 0)
    get_target_property(type ${target} TYPE)
    set(visibility PUBLIC)
    if(type STREQUAL "EXECUTABLE")
      set(visibility PRIVATE)
    endif()
  endif()
  set(${out_visibility} ${visibility} PARENT_SCOPE)
endfunction()

# Checks that `target` can take generated C sources.
function(_tolven_embed_check_target target)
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
endfunction()

# The switches that export a shared library's data (and import it in its users).
function(_tolven_embed_export_switches target out_switches)
  set(switches)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    get_target_property(define_symbol ${target} DEFINE_SYMBOL)
    if(NOT define_symbol)
      string(MAKE_C_IDENTIFIER "${target}_EXPORTS" define_symbol)
    endif()
    set(switches --shared "${define_symbol}")
  endif()
  set(${out_switches} ${switches} PARENT_SCOPE)
endfunction()

# The folder of a target's generated files. With several configurations in one build tree,
# the tool built in-tree is a file of each, and one shared output would be converted again
# at every switch: each configuration gets its own folder. Sets out_folder (which may hold
# $<CONFIG>) and out_folders (every real folder, made here).
function(_tolven_embed_folder kind target out_folder out_folders)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${kind}/${target}")
  set(folders "${folder}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    list(TRANSFORM CMAKE_CONFIGURATION_TYPES PREPEND "${folder}/" OUTPUT_VARIABLE folders)
    set(folder "${folder}/$<CONFIG>")
  endif()
  file(MAKE_DIRECTORY ${folders})
  set(${out_folder} "${folder}" PARENT_SCOPE)
  set(${out_folders} "${folders}" PARENT_SCOPE)
endfunction()

# Gives `target` the generated `sources` (file names in `folder`) and `folder` as an include
# folder. A custom command runs for targets of its own directory only: a target made
# elsewhere gets it through a custom target here.
function(_tolven_embed_attach target label folder folders visibility)
  set(sources ${ARGN})
  list(TRANSFORM sources PREPEND "${folder}/" OUTPUT_VARIABLE paths)
  get_target_property(target_folder ${target} SOURCE_DIR)
  if(NOT target_folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    add_custom_target(tolven_embed_${target}_${label} DEPENDS ${paths})
    add_dependencies(${target} tolven_embed_${target}_${label})
    foreach(each IN LISTS folders)
      list(TRANSFORM sources PREPEND "${each}/" OUTPUT_VARIABLE generated)
      set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                  PROPERTIES GENERATED TRUE)
    endforeach()
  endif()
  target_sources(${target} PRIVATE ${paths})
  target_include_directories(${target} ${visibility} "$<BUILD_INTERFACE:${folder}>")
endfunction()

# The data file as add_custom_command(DEPENDS) finds a relative name: the output of a custom
# command in this directory's build folder when there is one, else the file in the source
# folder.
function(_tolven_embed_input file out_input)
  if(IS_ABSOLUTE "${file}")
    set(${out_input} "${file}" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(built "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_source_file_property(generated "${built}" GENERATED)
  if(generated)
    set(${out_input} "${built}" PARENT_SCOPE)
  else()
    get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(${out_input} "${source}" PARENT_SCOPE)
  endif()
endfunction()

function(tolven_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 embed "STRING;HEX;ASSEMBLER;PRIVATE;PUBLIC;INTERFACE"
                        "NAME;PREFIX;ALIGN;SECTION" "RANGE;DEPENDS")
  if(embed_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_embed: unknown arguments: ${embed_UNPARSED_ARGUMENTS}")
  endif()
  _tolven_embed_check_target(${target})
  _tolven_embed_visibility(${target} "${embed_PRIVATE}" "${embed_PUBLIC}" "${embed_INTERFACE}"
                           visibility)
  _tolven_embed_check_path("${file}")
  _tolven_embed_input("${file}" input)
  # Taken literally: NAME OFF names a variable OFF. An empty NAME leaves embed_NAME
  # undefined, as if none were given, so the keyword itself is looked for.
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE 2 ${last})
    if(ARGV${index} STREQUAL "NAME" AND NOT DEFINED embed_NAME)
      message(FATAL_ERROR "tolven_embed: '' is not a valid C name; give one with NAME")
    endif()
  endforeach()
  if(DEFINED embed_NAME)
    set(name "${embed_NAME}")
  else()
    get_filename_component(name "${input}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  set(name "${embed_PREFIX}${name}")
  _tolven_embed_check_name("${name}")

  set(switches)
  if(embed_STRING)
    list(APPEND switches --string)
    if(embed_HEX)
      message(FATAL_ERROR "tolven_embed: HEX has no effect with STRING")
    endif()
  elseif(embed_HEX)
    list(APPEND switches --hex)
  endif()
  if(embed_ASSEMBLER)
    if(embed_HEX)
      message(FATAL_ERROR "tolven_embed: HEX has no effect with ASSEMBLER")
    endif()
    # The bytes go through the assembler's .incbin, which MSVC, tcc and others lack; their
    # builds would otherwise fail late or, worse, fall back without a word.
    if(NOT CMAKE_C_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
      message(FATAL_ERROR "tolven_embed: ASSEMBLER needs gcc or clang, and the C compiler is "
                          "${CMAKE_C_COMPILER_ID}; embed '${file}' in the array form or with "
                          "STRING instead")
    endif()
    list(APPEND switches --assembler)
  endif()
  if(DEFINED embed_RANGE)
    list(LENGTH embed_RANGE range_length)
    if(NOT range_length EQUAL 2)
      message(FATAL_ERROR "tolven_embed: RANGE takes a start and an end offset")
    endif()
    list(GET embed_RANGE 0 start)
    list(GET embed_RANGE 1 end)
    # Compared as numbers by tolven-embed, which takes any 64-bit offset.
    if(NOT start MATCHES "^[0-9]+$" OR NOT end MATCHES "^[0-9]+$")
      message(FATAL_ERROR "tolven_embed: RANGE needs two decimal offsets")
    endif()
    list(APPEND switches --range ${start} ${end})
  endif()
  _tolven_embed_align_switches("${embed_ALIGN}" align_switches)
  list(APPEND switches ${align_switches})
  if(DEFINED embed_SECTION)
    if(NOT embed_SECTION MATCHES "^[A-Za-z0-9_.$,]+$")
      message(FATAL_ERROR "tolven_embed: SECTION takes letters, digits and _ . $ , only")
    endif()
    list(APPEND switches --section "${embed_SECTION}")
  endif()
  _tolven_embed_export_switches(${target} export_switches)
  list(APPEND switches ${export_switches})

  _tolven_embed_register(${target} ${name} "${file}" ${name} ${name}_size ${name}_span
                         ${name}_view)
  _tolven_embed_tool(tool tool_depends)
  _tolven_embed_folder(tolven_embed ${target} folder folders)
  # The header must be a declared output even though it is rewritten only when its text
  # changes: otherwise Ninja would not look again at what includes it once the command ran,
  # and a new size would reach those sources one build late.
  set(byproducts "${folder}/${name}.h")
  if(embed_ASSEMBLER)
    list(APPEND byproducts "${folder}/${name}.bin")
  endif()
  add_custom_command(
    OUTPUT "${folder}/${name}.c"
    BYPRODUCTS ${byproducts}
    COMMAND "${tool}" ${switches} --name "${name}" --output-dir . -- "${input}"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input}" ${tool_depends} ${embed_DEPENDS}
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)
  _tolven_embed_attach(${target} ${name} "${folder}" "${folders}" ${visibility} "${name}.c")
  # The assembler reads the snapshot, which no compiler's dependency output names.
  if(embed_ASSEMBLER)
    foreach(each IN LISTS folders)
      set_source_files_properties("${each}/${name}.c" TARGET_DIRECTORY ${target}
                                  PROPERTIES OBJECT_DEPENDS "${each}/${name}.bin")
    endforeach()
  endif()
endfunction()

function(_tolven_embed_align_switches align out_switches)
  set(switches)
  if(NOT align STREQUAL "")
    set(valid FALSE)
    if(align MATCHES "^[1-9][0-9]*$" AND align LESS_EQUAL 65536)
      math(EXPR not_power "${align} & (${align} - 1)")
      if(not_power EQUAL 0)
        set(valid TRUE)
      endif()
    endif()
    if(NOT valid)
      message(FATAL_ERROR "tolven_embed: ALIGN takes a power of two up to 65536")
    endif()
    set(switches --align ${align})
  endif()
  set(${out_switches} ${switches} PARENT_SCOPE)
endfunction()

# tolven_bundle(<target> <bundle> [BASE <dir>] [PREFIX <text>] [STRING] [ALIGN <n>]
#               [PRIVATE|PUBLIC|INTERFACE] FILES <file>...)
#
# Compiles the files into <target>, each found at run time by its path: PREFIX followed by
# its path relative to BASE (default: this source folder), with "/" between folders. The
# header "<bundle>.h" declares <bundle>_find(path), <bundle>_resources and <bundle>_count for
# C, and for C++17 the namespace <bundle> with find(), under(), all() and a constexpr
# contains(). The full reference is the README's "Bundles".
function(tolven_bundle target bundle)
  cmake_parse_arguments(PARSE_ARGV 2 bundle "STRING;PRIVATE;PUBLIC;INTERFACE"
                        "BASE;PREFIX;ALIGN" "FILES")
  if(bundle_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_bundle: unknown arguments: ${bundle_UNPARSED_ARGUMENTS}")
  endif()
  _tolven_embed_check_target(${target})
  _tolven_embed_visibility(${target} "${bundle_PRIVATE}" "${bundle_PUBLIC}"
                           "${bundle_INTERFACE}" visibility)
  _tolven_embed_check_name("${bundle}")
  set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED bundle_BASE)
    get_filename_component(base "${bundle_BASE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()

  # Every file's path, checked here so that a clash is told when CMake configures.
  set(inputs)
  set(paths)
  foreach(file IN LISTS bundle_FILES)
    _tolven_embed_check_path("${file}")
    _tolven_embed_input("${file}" input)
    file(RELATIVE_PATH relative "${base}" "${input}")
    if(relative MATCHES "^\\.\\./" OR relative STREQUAL ".." OR IS_ABSOLUTE "${relative}")
      message(FATAL_ERROR "tolven_bundle: '${file}' is not inside BASE '${base}'")
    endif()
    set(path "${bundle_PREFIX}${relative}")
    list(FIND paths "${path}" clash)
    if(clash GREATER_EQUAL 0)
      list(GET inputs ${clash} other)
      message(FATAL_ERROR "tolven_bundle: '${other}' and '${input}' both give the path "
                          "'${path}' in bundle '${bundle}'")
    endif()
    list(APPEND paths "${path}")
    list(APPEND inputs "${input}")
  endforeach()

  set(switches)
  if(bundle_STRING)
    list(APPEND switches --string)
  endif()
  # Given only when there is one: an empty argument may not survive every generator.
  if(NOT "${bundle_PREFIX}" STREQUAL "")
    list(APPEND switches --prefix "${bundle_PREFIX}")
  endif()
  _tolven_embed_align_switches("${bundle_ALIGN}" align_switches)
  _tolven_embed_export_switches(${target} export_switches)
  list(APPEND switches ${align_switches} ${export_switches})

  _tolven_embed_register(${target} ${bundle} "bundle ${bundle}" ${bundle} ${bundle}_find
                         ${bundle}_resources ${bundle}_count)
  _tolven_embed_tool(tool tool_depends)
  _tolven_embed_folder(tolven_bundle ${target} folder folders)
  # One data source a file, named by its place in path order, and the index.
  set(sources "${bundle}.c")
  list(LENGTH inputs count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      list(APPEND sources "${bundle}_${index}.c")
    endforeach()
  endif()
  list(TRANSFORM sources PREPEND "${folder}/" OUTPUT_VARIABLE outputs)
  add_custom_command(
    OUTPUT ${outputs}
    BYPRODUCTS "${folder}/${bundle}.h"
    COMMAND "${tool}" --bundle "${bundle}" --base "${base}" ${switches} --output-dir . --
            ${inputs}
    WORKING_DIRECTORY "${folder}"
    DEPENDS ${inputs} ${tool_depends}
    COMMENT "Bundling ${count} files as ${bundle}"
    VERBATIM)
  _tolven_embed_attach(${target} ${bundle} "${folder}" "${folders}" ${visibility} ${sources})
endfunction()
