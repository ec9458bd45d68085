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
include("${CMAKE_CURRENT_LIST_DIR}/TolvenManifest.cmake")

# The generated sources are C that compiles as C++ as well: a project without C compiles
# them as C++ (_tolven_attach), with the flags it gives its own sources, rather than getting
# a C compiler, and C++-only flags given to it, behind its back.

# The language the generated sources compile as: C where this directory has it (TOLVEN as a
# subdirectory enables C for its own folder only), else C++.
function(_tolven_language out_language)
  if(CMAKE_C_COMPILER_LOADED)
    set(${out_language} C PARENT_SCOPE)
  elseif(CMAKE_CXX_COMPILER_LOADED)
    set(${out_language} CXX PARENT_SCOPE)
  else()
    set(${out_language} "" PARENT_SCOPE)
  endif()
endfunction()

# Shared by tolven_embed() and tolven_bundle(). `caller` is the function the user called:
# every message names it, and the option that fixes what it reports.

# The tolven-embed that runs at build time: the one built or installed with this package, or
# for a cross build one for the build machine. What it writes does not depend on the
# configuration, so every configuration runs one file, and one command serves them all: an
# installed one is a single file whichever configurations it was installed for, and one built
# in this tree under several configurations is put at one path by each link (see
# src/CMakeLists.txt). out_per_config is TRUE for a tool of each configuration all the same
# (a tolven::embed built elsewhere without that path).
function(_tolven_tool caller out_command out_depends out_per_config)
  set(${out_per_config} FALSE PARENT_SCOPE)
  if(NOT CMAKE_CROSSCOMPILING)
    if(NOT TARGET tolven::embed)
      message(FATAL_ERROR "${caller}: the tolven::embed executable is not known; "
                          "use find_package(tolven) or add_subdirectory of the TOLVEN sources")
    endif()
    get_target_property(imported tolven::embed IMPORTED)
    if(imported)
      get_target_property(location tolven::embed LOCATION)
      set(${out_command} "${location}" PARENT_SCOPE)
      set(${out_depends} "${location}" PARENT_SCOPE)
      return()
    endif()
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    get_target_property(shared tolven::embed TOLVEN_EMBED_ANY_CONFIGURATION)
    if(multi_config AND shared AND TARGET tolven_embed_any_configuration)
      # The link of this configuration comes first (a target-level dependency alone); the
      # program's sources, not its file of each configuration, say when to convert again.
      get_target_property(sources tolven::embed TOLVEN_EMBED_SOURCES)
      set(${out_command} "${shared}" PARENT_SCOPE)
      set(${out_depends} tolven_embed_any_configuration ${sources} PARENT_SCOPE)
      return()
    endif()
    set(${out_per_config} ${multi_config} PARENT_SCOPE)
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
    message(FATAL_ERROR "${caller}: cross-compiling needs a tolven-embed that runs on the "
                        "build machine: set TOLVEN_EMBED_HOST_EXECUTABLE to its path (or "
                        "TOLVEN_HOST_EXECUTABLE to a tolven installed beside one), or put "
                        "tolven-embed on PATH")
  endif()
  set(${out_command} "${TOLVEN_EMBED_HOST_EXECUTABLE}" PARENT_SCOPE)
  set(${out_depends} "${TOLVEN_EMBED_HOST_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# Checks that `target` can take generated C sources.
function(_tolven_check_target caller target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${caller}: no target named '${target}'")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    message(FATAL_ERROR "${caller}: '${target}' compiles nothing; embed into a static, "
                        "shared or object library, or an executable")
  endif()
  _tolven_language(language)
  if(NOT language)
    message(FATAL_ERROR "${caller}: the generated sources are C or C++, and this project "
                        "enables neither; list C or CXX in project()")
  endif()
endfunction()

# Refuses a name that the generated header's includers could meet elsewhere: the same list
# and rules as tolven-embed's own check, at configure time. A header named like a standard
# one would hide it from everything that has the folder on its include path (on some file
# systems whatever the case of its letters).
function(_tolven_check_name caller name)
  set(longest 99)  # as tolven-embed and the tool take it
  if(caller STREQUAL "tolven_bundle")
    set(give_one "give the bundle another name")
    set(give_another "${give_one}")
    set(give_other_header "${give_one}")
  else()
    set(give_one "give one with NAME")
    set(give_another "give another with NAME or PREFIX")
    set(give_other_header "give the variable another NAME or a PREFIX")
  endif()
  string(LENGTH "${name}" name_length)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name_length GREATER longest)
    message(FATAL_ERROR "${caller}: '${name}' is not a valid C name of at most "
                        "${longest} characters; ${give_one}")
  endif()
  if(name MATCHES "^_")
    message(FATAL_ERROR "${caller}: '${name}' is reserved for the compiler and its library "
                        "(it begins with _); ${give_another}")
  endif()
  if(name MATCHES "^(tolven|tolven_.*|TOLVEN_.*)$")
    message(FATAL_ERROR "${caller}: '${name}' belongs to the generated code (it begins with "
                        "tolven_); ${give_another}")
  endif()
  # Read once a configure run: a bundle of many files checks many names.
  get_property(reserved GLOBAL PROPERTY _TOLVEN_RESERVED_NAMES)
  if(NOT reserved)
    file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenReservedNames.txt" reserved
         REGEX "^[A-Za-z_]")
    file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenLibraryNames.txt" library
         REGEX "^[A-Za-z_]")
    list(APPEND reserved ${library})
    set_property(GLOBAL PROPERTY _TOLVEN_RESERVED_NAMES "${reserved}")
  endif()
  if(name IN_LIST reserved)
    message(FATAL_ERROR "${caller}: '${name}' is a keyword, a reserved identifier, a "
                        "standard macro or a name of the C, C++ or POSIX library, which the "
                        "header's includers would meet; ${give_another}")
  endif()
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenStandardHeaders.txt" headers REGEX "^[A-Za-z_]")
  string(TOLOWER "${name}" lower)
  if(lower IN_LIST headers)
    message(FATAL_ERROR "${caller}: the header '${name}.h' would hide the standard header "
                        "<${lower}.h>; ${give_other_header}")
  endif()
endfunction()

# What the build rules can carry: CMake splits arguments at ';' and takes '\' for a
# separator and "x:" for a drive, Ninja and Make give '$' a meaning of their own and read
# the rest of a dependency line after '|' as dependencies of another kind, Make also ':', '#'
# and a tab. Sets `out_problem` to the message, or to nothing for a path they carry.
function(_tolven_path_problem caller path out_problem)
  set(rest "${path}")
  if(CMAKE_HOST_WIN32)
    string(REGEX REPLACE "^[A-Za-z]:[/\\]" "" rest "${path}")
  endif()
  set(bad "")
  foreach(character ";" "$" "\\" ":" "#" "|")
    string(FIND "${rest}" "${character}" at)
    if(at GREATER_EQUAL 0)
      set(bad "${character}")
      break()
    endif()
  endforeach()
  if(bad STREQUAL "" AND rest MATCHES "[\n\r]")
    set(bad "a line end")
  elseif(bad STREQUAL "" AND rest MATCHES "\t")
    set(bad "a tab")
  endif()
  set(problem "")
  if(path MATCHES "\\$<")
    set(made_by "")
    if(caller STREQUAL "tolven_embed")
      set(made_by ", and the target that makes it in DEPENDS")
    endif()
    string(CONCAT problem "${caller}: '${path}' is a generator expression, which names no "
                  "file while CMake configures; give the file's path${made_by}")
  elseif(NOT bad STREQUAL "")
    string(CONCAT problem "${caller}: the path '${path}' holds '${bad}', which CMake, Ninja or "
                  "Make rules cannot carry; rename the file, or copy it to a plain name with "
                  "configure_file(... COPYONLY) and embed the copy")
  endif()
  set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

# A leading "~" is a home folder to if(IS_ABSOLUTE) and get_filename_component(), which
# then name another file or none, and part of the name to the build rules and tolven-embed:
# `path` is spelled so that all of them read it as the name it is.
function(_tolven_relative path out_path)
  if(path MATCHES "^~")
    set(path "./${path}")
  endif()
  set(${out_path} "${path}" PARENT_SCOPE)
endfunction()

# The data file as add_custom_command(DEPENDS) finds a relative name: the output of a custom
# command in this directory's build folder when there is one, else the file in the source
# folder.
function(_tolven_input file out_input)
  _tolven_relative("${file}" file)
  if(IS_ABSOLUTE "${file}")
    set(${out_input} "${file}" PARENT_SCOPE)
    return()
  endif()
  # Asked by the name as given, which matches the output in the build folder without
  # settling anything: a question about the path in the build folder would settle a target's
  # source of that name (add_executable(app main.c helper.c)) there, where it is not.
  get_source_file_property(generated "${file}" GENERATED)
  get_filename_component(built "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  if(generated)
    set(${out_input} "${built}" PARENT_SCOPE)
  else()
    get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(${out_input} "${source}" PARENT_SCOPE)
  endif()
endfunction()

# Two embeds whose headers declare one name would meet at link time or in one source, and
# one could silently read the other's data: refused within one target, and wherever a
# library is involved (its symbols reach every program that links it). The same file in two
# programs is fine. `symbols` are all the names the embed's header declares; `label` names
# the embed in messages (its file, or "bundle NAME").
function(_tolven_register caller target name label)
  if(caller STREQUAL "tolven_bundle")
    set(fix "give one of them another name")
  else()
    set(fix "give one of them another NAME or a PREFIX")
  endif()
  get_target_property(type ${target} TYPE)
  set(symbols ${ARGN})
  foreach(symbol IN LISTS symbols)
    get_property(others GLOBAL PROPERTY "TOLVEN_EMBED_SYMBOL_${symbol}")
    foreach(other IN LISTS others)
      get_property(other_type GLOBAL PROPERTY "TOLVEN_EMBED_TYPE_${other}")
      if(other STREQUAL target OR NOT type STREQUAL "EXECUTABLE"
         OR NOT other_type STREQUAL "EXECUTABLE")
        get_property(other_label GLOBAL PROPERTY "TOLVEN_EMBED_FILE_${symbol}@${other}")
        get_property(other_name GLOBAL PROPERTY "TOLVEN_EMBED_NAME_${symbol}@${other}")
        set(names "")
        if(NOT other_name STREQUAL name)
          set(names " (embedded as '${name}' and '${other_name}')")
        endif()
        message(FATAL_ERROR "${caller}: '${label}' in target '${target}' and '${other_label}' "
                            "in target '${other}' would both define the symbol "
                            "'${symbol}'${names}; ${fix}")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY "TOLVEN_EMBED_TYPE_${target}" "${type}")
  foreach(symbol IN LISTS symbols)
    set_property(GLOBAL APPEND PROPERTY "TOLVEN_EMBED_SYMBOL_${symbol}" "${target}")
    set_property(GLOBAL PROPERTY "TOLVEN_EMBED_FILE_${symbol}@${target}" "${label}")
    set_property(GLOBAL PROPERTY "TOLVEN_EMBED_NAME_${symbol}@${target}" "${name}")
  endforeach()
endfunction()

# Who sees a target's generated headers: the keyword given, else PUBLIC for libraries (so
# that what links them can include the headers) and PRIVATE for executables.
function(_tolven_visibility caller target private public interface out_visibility)
  set(visibility)
  foreach(keyword PRIVATE PUBLIC INTERFACE)
    string(TOLOWER ${keyword} given)
    if(${given})
      list(APPEND visibility ${keyword})
    endif()
  endforeach()
  list(LENGTH visibility visibility_count)
  if(visibility_count GREATER 1)
    message(FATAL_ERROR "${caller}: give at most one of PRIVATE, PUBLIC and INTERFACE")
  elseif(visibility_count EQUAL 0)
    get_target_property(type ${target} TYPE)
    set(visibility PUBLIC)
    if(type STREQUAL "EXECUTABLE")
      set(visibility PRIVATE)
    endif()
  endif()
  set(${out_visibility} ${visibility} PARENT_SCOPE)
endfunction()

# The switches of STRING and ASSEMBLER, which both functions take. The assembler's .incbin,
# which ASSEMBLER needs, is missing from MSVC, tcc and others: their builds would otherwise
# fail late or, worse, fall back without a word. `instead` ends the refusal with what the
# caller can do instead.
function(_tolven_data_switches caller string assembler instead out_switches)
  set(switches)
  if(string)
    list(APPEND switches --string)
  endif()
  if(assembler)
    _tolven_language(language)
    if(NOT CMAKE_${language}_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
      message(FATAL_ERROR "${caller}: ASSEMBLER needs gcc or clang, and the compiler is "
                          "${CMAKE_${language}_COMPILER_ID}; ${instead}")
    endif()
    list(APPEND switches --assembler)
  endif()
  set(${out_switches} ${switches} PARENT_SCOPE)
endfunction()

# The switches of ALIGN, checked.
function(_tolven_align_switches caller align out_switches)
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
      message(FATAL_ERROR "${caller}: ALIGN takes a power of two up to 65536")
    endif()
    set(switches --align ${align})
  endif()
  set(${out_switches} ${switches} PARENT_SCOPE)
endfunction()

# The switches that export a shared library's data (and import it in its users).
function(_tolven_export_switches target out_switches)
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

# The folder of a target's generated files: one for every configuration, converted once,
# unless `per_config` (from _tolven_tool): with a tool that is a file of each configuration,
# one shared output would be converted again at every switch, so each configuration then gets
# its own folder. Sets out_folder (which holds $<CONFIG> only then) and out_folders (every
# real folder, made here).
function(_tolven_folder kind target per_config out_folder out_folders)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${kind}/${target}")
  set(folders "${folder}")
  if(per_config)
    list(TRANSFORM CMAKE_CONFIGURATION_TYPES PREPEND "${folder}/" OUTPUT_VARIABLE folders)
    set(folder "${folder}/$<CONFIG>")
  endif()
  file(MAKE_DIRECTORY ${folders})
  set(${out_folder} "${folder}" PARENT_SCOPE)
  set(${out_folders} "${folders}" PARENT_SCOPE)
endfunction()

# The assembler form's sources (file names in each of `folders`, which `target` compiles)
# name their snapshots by bare file names: the assembler finds them through -Wa,-I and the
# folder. The folder is relative to where the compiler runs, so that two build folders give
# one command line: ccache does not rewrite -Wa,-I under CCACHE_BASEDIR, and sccache hashes
# the command line. Ninja compiles in the top build folder, the Makefile generators in the
# target's directory's; others get the absolute folder. -Wa, splits at commas: a folder with
# one goes through -Xassembler whole; clang-cl takes either after /clang:. -fno-lto: clang's
# LTO would leave the assembly to the link, which has no include folder for it.
function(_tolven_assembler_sources target folders)
  _tolven_language(language)
  set(driver "")
  if(CMAKE_${language}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(driver "/clang:")
  endif()
  set(compiled_in "")
  if(CMAKE_GENERATOR MATCHES "^Ninja")
    set(compiled_in "${CMAKE_BINARY_DIR}")
  elseif(CMAKE_GENERATOR MATCHES "Makefiles$")
    get_target_property(compiled_in ${target} BINARY_DIR)
  endif()
  foreach(each IN LISTS folders)
    set(include "${each}")
    if(NOT compiled_in STREQUAL "")
      file(RELATIVE_PATH include "${compiled_in}" "${each}")
    endif()
    if(include MATCHES ",")
      set(options "${driver}-Xassembler" "${driver}-I${include}")
    else()
      set(options "${driver}-Wa,-I${include}")
    endif()
    list(TRANSFORM ARGN PREPEND "${each}/" OUTPUT_VARIABLE generated)
    set_property(SOURCE ${generated} TARGET_DIRECTORY ${target} APPEND
                 PROPERTY COMPILE_OPTIONS ${options} -fno-lto)
  endforeach()
endfunction()

# Gives `target` the generated `sources` (file names in `folder`, the command's stamp
# first) and `folder` as an include folder. A custom command runs for targets of its own
# directory only: a target made elsewhere gets it through a custom target here, which
# depends on the stamp alone. Make has rules for outputs only, not for byproducts: a
# dependency on a source would stop a build that reaches it before the stamp is made.
function(_tolven_attach target label folder folders visibility)
  set(sources ${ARGN})
  list(TRANSFORM sources PREPEND "${folder}/" OUTPUT_VARIABLE paths)
  get_target_property(target_folder ${target} SOURCE_DIR)
  set(elsewhere FALSE)
  if(NOT target_folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    set(elsewhere TRUE)
    list(GET paths 0 stamp)
    add_custom_target(tolven_embed_${target}_${label} DEPENDS "${stamp}")
    add_dependencies(${target} tolven_embed_${target}_${label})
  endif()
  target_sources(${target} PRIVATE ${paths})
  target_include_directories(${target} ${visibility} "$<BUILD_INTERFACE:${folder}>")
  # Per configuration folder: GENERATED for a target of another folder, and C++ for the
  # sources where the directory has no C. Each compiles alone in a unity build, where two
  # indexes' static helpers, or a data source's pragmas and the user's code, would meet.
  _tolven_language(language)
  set(c_sources ${sources})
  list(FILTER c_sources INCLUDE REGEX "\\.c$")
  foreach(each IN LISTS folders)
    list(TRANSFORM c_sources PREPEND "${each}/" OUTPUT_VARIABLE generated)
    set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    if(elsewhere)
      list(TRANSFORM sources PREPEND "${each}/" OUTPUT_VARIABLE generated)
      set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                  PROPERTIES GENERATED TRUE)
    endif()
    if(language STREQUAL "CXX")
      list(TRANSFORM c_sources PREPEND "${each}/" OUTPUT_VARIABLE generated)
      set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                  PROPERTIES LANGUAGE CXX)
    endif()
  endforeach()
endfunction()

# tolven_embed()'s variable: NAME taken literally (NAME OFF names a variable OFF), else the
# file name made a C name; then PREFIX. `name_given` tells whether NAME was among the
# arguments: an empty NAME leaves its variable undefined, as if none were given.
function(_tolven_embed_name input name_given defined_name prefix out_name)
  if(name_given AND defined_name STREQUAL "")
    message(FATAL_ERROR "tolven_embed: '' is not a valid C name; give one with NAME")
  endif()
  if(name_given)
    set(name "${defined_name}")
  else()
    get_filename_component(name "${input}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
    # As tolven-embed derives it: a leading "_" is reserved at file scope.
    if(prefix STREQUAL "")
      string(REGEX REPLACE "^_+" "" name "${name}")
      if(name STREQUAL "" OR name MATCHES "^[0-9]")
        set(name "data_${name}")
      endif()
    endif()
  endif()
  set(name "${prefix}${name}")
  _tolven_check_name(tolven_embed "${name}")
  set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

# Why data placed in `section` would not read back, or nothing: the list and rules of
# tolven-embed's own check. A listed name refuses its ".name" and "$name" forms too; of
# Mach-O's "segment,section" the section counts.
function(_tolven_section_problem section out_why)
  string(REGEX REPLACE "^[^,]*,([^,]*).*$" "\\1" part "${section}")
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TolvenSectionNames.txt" lines
       REGEX "^[a-z-]+ ")
  set(why "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z-]+) (.+)$" matched "${line}")
    set(reason "${CMAKE_MATCH_1}")
    string(REPLACE "." "\\." pattern "${CMAKE_MATCH_2}")
    if(part MATCHES "^${pattern}([.$].*)?$")
      if(reason STREQUAL "zeros")
        set(why "holds no initialized data (the loader fills it with zeros)")
      elseif(reason STREQUAL "threads")
        set(why "holds thread-local data (each thread gets its own copy)")
      else()
        set(why "is run at start-up or exit (what it holds is called as code)")
      endif()
      break()
    endif()
  endforeach()
  set(${out_why} "${why}" PARENT_SCOPE)
endfunction()

# Whether the decimal offset `a` is below `b`, exactly at any length (if() compares numbers
# as doubles, and offsets go to 2^64).
function(_tolven_offset_below a b out_below)
  string(REGEX REPLACE "^0+(.)" "\\1" a "${a}")
  string(REGEX REPLACE "^0+(.)" "\\1" b "${b}")
  string(LENGTH "${a}" a_length)
  string(LENGTH "${b}" b_length)
  if(a_length LESS b_length OR (a_length EQUAL b_length AND a STRLESS b))
    set(${out_below} TRUE PARENT_SCOPE)
  else()
    set(${out_below} FALSE PARENT_SCOPE)
  endif()
endfunction()

# tolven_embed()'s switches of the form: STRING, HEX, ASSEMBLER, RANGE and SECTION.
function(_tolven_embed_form_switches file string hex assembler range section out_switches)
  if(string AND hex)
    message(FATAL_ERROR "tolven_embed: HEX has no effect with STRING")
  endif()
  if(assembler AND hex)
    message(FATAL_ERROR "tolven_embed: HEX has no effect with ASSEMBLER")
  endif()
  _tolven_data_switches(tolven_embed "${string}" "${assembler}"
                        "embed '${file}' in the array form or with STRING instead" switches)
  if(hex)
    list(APPEND switches --hex)
  endif()
  if(NOT range STREQUAL "")
    list(LENGTH range range_length)
    if(NOT range_length EQUAL 2)
      message(FATAL_ERROR "tolven_embed: RANGE takes a start and an end offset")
    endif()
    list(GET range 0 start)
    list(GET range 1 end)
    # Compared as numbers by tolven-embed, which takes any 64-bit offset.
    if(NOT start MATCHES "^[0-9]+$" OR NOT end MATCHES "^[0-9]+$")
      message(FATAL_ERROR "tolven_embed: RANGE needs two decimal offsets")
    endif()
    _tolven_offset_below("${end}" "18446744073709551616" fits)
    if(NOT fits)
      message(FATAL_ERROR "tolven_embed: RANGE takes offsets below 2^64, not ${end}")
    endif()
    _tolven_offset_below("${end}" "${start}" backwards)
    if(backwards)
      message(FATAL_ERROR "tolven_embed: RANGE ${start} ${end} starts past its end; give the "
                          "start offset first")
    endif()
    list(APPEND switches --range ${start} ${end})
  endif()
  if(NOT section STREQUAL "")
    if(NOT section MATCHES "^[A-Za-z0-9_.$,]+$")
      message(FATAL_ERROR "tolven_embed: SECTION takes letters, digits and _ . $ , only")
    endif()
    _tolven_section_problem("${section}" why)
    if(why)
      message(FATAL_ERROR "tolven_embed: SECTION '${section}' ${why}; place the data in a "
                          "section of read-only data")
    endif()
    list(APPEND switches --section "${section}")
  endif()
  set(${out_switches} ${switches} PARENT_SCOPE)
endfunction()

# True in `out` for a path in the build tree: any rule of any folder, file(GENERATE) or a later
# configure step may make such a file, so only its build can tell that it is missing.
function(_tolven_in_build_tree path out)
  string(FIND "${path}/" "${CMAKE_BINARY_DIR}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Stops on a data file that is neither there nor made by the build, and on a RANGE past the
# end of one that is there and no rule remakes; run once the whole project is read, so that a
# rule given after the call counts. `may_be_made` tells that DEPENDS names what makes it, as
# a rule of another folder may not mark the file GENERATED here.
function(_tolven_embed_check_input file input directory may_be_made range)
  get_source_file_property(generated "${input}" DIRECTORY "${directory}" GENERATED)
  _tolven_in_build_tree("${input}" in_build)
  if(generated OR in_build)
    return()
  endif()
  if(NOT EXISTS "${input}")
    if(NOT may_be_made)
      message(FATAL_ERROR "tolven_embed: '${file}' does not exist (looked for '${input}'); "
                          "check the spelling, or, for a file the build makes, make it with "
                          "add_custom_command(OUTPUT ...) or mark it GENERATED and name what "
                          "makes it in DEPENDS")
    endif()
    return()
  endif()
  if(NOT range STREQUAL "")
    list(GET range 1 end)
    file(SIZE "${input}" size)
    # A size of 0 may be a file whose length the system misreports (/proc), read to its real
    # end at build time.
    _tolven_offset_below("${end}" "${size}" inside)
    if(NOT inside AND NOT size EQUAL 0)
      list(GET range 0 start)
      message(FATAL_ERROR "tolven_embed: RANGE ${start} ${end} is past the end of '${file}' "
                          "(${size} bytes); the last offset is the file's size minus one")
    endif()
  endif()
endfunction()

function(tolven_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 embed "STRING;HEX;ASSEMBLER;PRIVATE;PUBLIC;INTERFACE"
                        "NAME;PREFIX;ALIGN;SECTION" "RANGE;DEPENDS")
  if(embed_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_embed: unknown arguments: ${embed_UNPARSED_ARGUMENTS}")
  endif()
  _tolven_check_target(tolven_embed ${target})
  _tolven_visibility(tolven_embed ${target} "${embed_PRIVATE}" "${embed_PUBLIC}"
                     "${embed_INTERFACE}" visibility)
  _tolven_path_problem(tolven_embed "${file}" problem)
  if(problem)
    message(FATAL_ERROR "${problem}")
  endif()
  _tolven_input("${file}" input)
  if(IS_DIRECTORY "${input}")
    message(FATAL_ERROR "tolven_embed: '${file}' is a folder; embed its files with "
                        "tolven_bundle(${target} <bundle> BASE ${file} FILES ...), listed for "
                        "instance with file(GLOB_RECURSE ... CONFIGURE_DEPENDS)")
  endif()
  set(may_be_made FALSE)
  if(NOT "${embed_DEPENDS}" STREQUAL "")
    set(may_be_made TRUE)
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL
    _tolven_embed_check_input [==[${file}]==] [==[${input}]==]
    [==[${CMAKE_CURRENT_SOURCE_DIR}]==] ${may_be_made} [==[${embed_RANGE}]==])")
  set(name_given FALSE)
  if("NAME" IN_LIST ARGN OR DEFINED embed_NAME)
    set(name_given TRUE)
  endif()
  _tolven_embed_name("${input}" ${name_given} "${embed_NAME}" "${embed_PREFIX}" name)
  _tolven_embed_form_switches("${file}" "${embed_STRING}" "${embed_HEX}" "${embed_ASSEMBLER}"
                              "${embed_RANGE}" "${embed_SECTION}" switches)
  _tolven_align_switches(tolven_embed "${embed_ALIGN}" align_switches)
  _tolven_export_switches(${target} export_switches)
  list(APPEND switches ${align_switches} ${export_switches})

  _tolven_register(tolven_embed ${target} ${name} "${file}" ${name} ${name}_size ${name}_span
                   ${name}_view)
  _tolven_tool(tolven_embed tool tool_depends per_config)
  _tolven_folder(tolven_embed ${target} ${per_config} folder folders)
  # tolven-embed replaces the source and header only when their text changes, so that a
  # touched file compiles nothing again; the stamp, new after every run, is what tells Make
  # (which has no restat) that the command is done. Both files are declared: otherwise Ninja
  # would not look again at what includes the header once the command ran. The assembler
  # form's snapshot is named by its digest, which the source carries: a new snapshot is a
  # new source.
  add_custom_command(
    OUTPUT "${folder}/${name}.stamp"
    BYPRODUCTS "${folder}/${name}.c" "${folder}/${name}.h"
    COMMAND "${tool}" ${switches} --name "${name}" --stamp "${name}.stamp" --output-dir . --
            "${input}"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input}" ${tool_depends} ${embed_DEPENDS}
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)
  _tolven_attach(${target} ${name} "${folder}" "${folders}" ${visibility} "${name}.stamp"
                 "${name}.c")
  if(embed_ASSEMBLER)
    _tolven_assembler_sources(${target} "${folders}" "${name}.c")
  endif()
endfunction()

# A bundle's file as the build finds it (`out_input`), and its path relative to `base`
# (`out_relative`, "../" or absolute when it lies outside).
function(_tolven_bundle_relative file base out_input out_relative)
  if(file MATCHES "\\\\" AND NOT CMAKE_HOST_WIN32)
    # A backslash is part of the name here, which CMake's path functions would make a "/".
    set(input "${file}")
    _tolven_relative("${file}" spelled)
    if(NOT IS_ABSOLUTE "${spelled}")
      set(input "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endif()
    string(LENGTH "${base}/" base_length)
    string(SUBSTRING "${input}" 0 ${base_length} head)
    string(SUBSTRING "${input}" ${base_length} -1 relative)
    if(NOT head STREQUAL "${base}/")
      set(relative "../")
    endif()
  else()
    _tolven_input("${file}" input)
    file(RELATIVE_PATH relative "${base}" "${input}")
  endif()
  set(${out_input} "${input}" PARENT_SCOPE)
  set(${out_relative} "${relative}" PARENT_SCOPE)
endfunction()

# Why a file given to tolven_bundle() cannot be in the bundle, or nothing: a name that no
# list can carry (the list file holds a path a line, and CMake lists split at ';'), a
# folder, or a file outside BASE, which would have no path of its own. `input` and
# `relative` are as _tolven_bundle_relative gives them.
function(_tolven_bundle_problem file input relative base out_problem)
  set(problem "")
  _tolven_relative("${relative}" spelled)
  if(file MATCHES ";")
    string(CONCAT problem "tolven_bundle: '${file}' holds ';', CMake's list separator, which no "
                  "rule can carry; rename the file")
  elseif(file MATCHES "[\t\n\r]")
    string(CONCAT problem "tolven_bundle: the path '${file}' holds a tab or a line end, which "
                  "no list of files can carry; rename the file")
  elseif(IS_DIRECTORY "${input}")
    string(CONCAT problem "tolven_bundle: '${file}' is a folder; give its files, for instance "
                  "with file(GLOB_RECURSE ... CONFIGURE_DEPENDS)")
  elseif(relative MATCHES "^\\.\\./" OR relative STREQUAL ".." OR IS_ABSOLUTE "${spelled}")
    set(problem "tolven_bundle: '${file}' is not inside BASE '${base}'")
  endif()
  set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

# `input` as the build reads it, in `out_input`: a name that build rules cannot carry
# (\ $ # :) is read through a link of a plain name in `staging` (a copy where links cannot
# be made); the bundle still finds the file by its own path.
function(_tolven_plain_input input staging out_input)
  _tolven_path_problem(tolven_bundle "${input}" unplain)
  if(unplain)
    string(MD5 plain "${input}")
    file(MAKE_DIRECTORY "${staging}")
    file(CREATE_LINK "${input}" "${staging}/${plain}" SYMBOLIC COPY_ON_ERROR)
    set(input "${staging}/${plain}")
  endif()
  set(${out_input} "${input}" PARENT_SCOPE)
endfunction()

# `text` with every character a regular expression gives a meaning to escaped.
function(_tolven_regex_escape text out_pattern)
  string(REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" pattern "${text}")
  set(${out_pattern} "${pattern}" PARENT_SCOPE)
endfunction()

# The block of files in the caller's variable `files` taken whole, as a glob gives them:
# absolute, under `base`, without '.' or '..' parts, no folder, and nothing the build rules
# cannot carry (_tolven_path_problem). `out_plain` tells whether every file is such; then
# `out_inputs`, `out_paths` and `out_lines` are as _tolven_bundle_block gives them. A bundle
# of 10,000 files spent most of its configure time in the checks of one file at a time;
# list operations over a block do them at once, and any other block is checked file by file.
function(_tolven_bundle_plain_block files base prefix out_plain out_inputs out_paths out_lines)
  set(${out_plain} FALSE PARENT_SCOPE)
  set(block ${${files}})
  list(LENGTH block count)
  if(count EQUAL 0)
    return()
  endif()
  # BASE as the block spells it: a glob of "../assets/*" gives paths through "..", which
  # stay the files the build reads while their paths in the bundle are relative to BASE.
  list(GET block 0 first)
  if(NOT IS_ABSOLUTE "${first}")
    return()
  endif()
  file(RELATIVE_PATH relative "${base}" "${first}")
  string(LENGTH "${first}" first_length)
  string(LENGTH "/${relative}" relative_length)
  math(EXPR head_length "${first_length} - ${relative_length}")
  if(head_length LESS 1)
    return()
  endif()
  string(SUBSTRING "${first}" 0 ${head_length} head)
  get_filename_component(head_folder "${head}" ABSOLUTE)
  if(NOT head_folder STREQUAL base OR NOT first STREQUAL "${head}/${relative}")
    return()
  endif()
  set(rest "${head}")
  if(CMAKE_HOST_WIN32)
    string(REGEX REPLACE "^[A-Za-z]:[/\\]" "" rest "${head}")
  endif()
  if(rest MATCHES "[$\\:#|\t\n\r<;~]")
    return()
  endif()
  _tolven_regex_escape("${head}" base_pattern)
  set(plain ${block})
  list(FILTER plain INCLUDE REGEX "^${base_pattern}/[^$\\:#|\t\n\r<]+$")
  list(TRANSFORM plain REPLACE "^${base_pattern}/" "" OUTPUT_VARIABLE paths)
  list(FILTER paths EXCLUDE REGEX "//|(^|/)\\.\\.?(/|$)")
  list(LENGTH paths plain_count)
  if(NOT plain_count EQUAL count)
    return()
  endif()
  # A folder among them is told by the rule, which asks after each file once anyway.
  list(TRANSFORM paths PREPEND "${prefix}")
  list(TRANSFORM block REPLACE "^${base_pattern}/(.*)$" "\\1\t${head}/\\1" OUTPUT_VARIABLE lines)
  list(TRANSFORM lines PREPEND "${prefix}")
  set(${out_plain} TRUE PARENT_SCOPE)
  set(${out_inputs} "${block}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

# The entries of the files listed in the caller's variable `files` (a block of a bundle's
# files), each checked: `out_inputs` the files as the build finds them, `out_paths` their
# paths in the bundle, `out_lines` the "PATH<tab>FILE" lines, and `out_failed` whether a
# problem was told.
function(_tolven_bundle_block files base prefix staging out_inputs out_paths out_lines
         out_failed)
  _tolven_bundle_plain_block(${files} "${base}" "${prefix}" plain inputs paths lines)
  if(plain)
    set(${out_inputs} "${inputs}" PARENT_SCOPE)
    set(${out_paths} "${paths}" PARENT_SCOPE)
    set(${out_lines} "${lines}" PARENT_SCOPE)
    set(${out_failed} FALSE PARENT_SCOPE)
    return()
  endif()
  set(inputs)
  set(paths)
  set(lines)
  set(failed FALSE)
  foreach(file IN LISTS ${files})
    _tolven_bundle_relative("${file}" "${base}" input relative)
    _tolven_bundle_problem("${file}" "${input}" "${relative}" "${base}" problem)
    if(problem)
      message(SEND_ERROR "${problem}")
      set(failed TRUE)
      continue()
    endif()
    _tolven_plain_input("${input}" "${staging}" input)
    list(APPEND inputs "${input}")
    list(APPEND paths "${prefix}${relative}")
    list(APPEND lines "${prefix}${relative}\t${input}")
  endforeach()
  set(${out_inputs} "${inputs}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
  set(${out_failed} ${failed} PARENT_SCOPE)
endfunction()

# tolven_bundle()'s files as the build finds them, each checked so that every problem is
# told when CMake configures, all of them in one run. Two files of one path are found once
# all groups of the bundle are known (_tolven_bundle_clashes). A bundle may hold tens of
# thousands of files: the lists grow a block of 256 files at a time, as a CMake list is one
# string, copied whole on every append.
function(_tolven_bundle_inputs bundle base prefix staging out_inputs out_paths out_lines)
  set(inputs)
  set(paths)
  set(lines)
  set(failed FALSE)
  list(LENGTH ARGN count)
  # Plain paths under BASE, as a glob gives them, are taken as one list; a list with any
  # other goes a block at a time (each SUBLIST of ARGN reads the whole list again).
  set(all ${ARGN})
  _tolven_bundle_plain_block(all "${base}" "${prefix}" plain inputs paths lines)
  if(plain)
    set(count 0)
  endif()
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(start RANGE 0 ${last} 256)
      list(SUBLIST ARGN ${start} 256 block)
      _tolven_bundle_block(block "${base}" "${prefix}" "${staging}" block_inputs block_paths
                           block_lines block_failed)
      list(APPEND inputs ${block_inputs})
      list(APPEND paths ${block_paths})
      list(APPEND lines ${block_lines})
      if(block_failed)
        set(failed TRUE)
      endif()
    endforeach()
  endif()
  if(failed)
    message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' has files it cannot take (above)")
  endif()
  set(${out_inputs} "${inputs}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

# The library that decompresses `method` (zstd or gzip) for the index, in `out_library`; stops
# configuration naming the package when CMake does not find it.
function(_tolven_decompressor bundle method out_library)
  set(library "")
  if(method STREQUAL "zstd")
    # zstd's own CMake package, else pkg-config's libzstd.
    if(NOT TARGET zstd::libzstd_shared AND NOT TARGET zstd::libzstd_static)
      find_package(zstd CONFIG QUIET)
    endif()
    if(TARGET zstd::libzstd_shared)
      set(library zstd::libzstd_shared)
    elseif(TARGET zstd::libzstd_static)
      set(library zstd::libzstd_static)
    else()
      find_package(PkgConfig QUIET)
      if(PKG_CONFIG_FOUND AND NOT TARGET PkgConfig::_tolven_libzstd)
        pkg_check_modules(_tolven_libzstd QUIET IMPORTED_TARGET libzstd)
      endif()
      if(TARGET PkgConfig::_tolven_libzstd)
        set(library PkgConfig::_tolven_libzstd)
      endif()
    endif()
    set(what "libzstd (zstd's CMake package or pkg-config's libzstd; libzstd-dev on Debian)")
  elseif(method STREQUAL "gzip")
    find_package(ZLIB QUIET)
    if(TARGET ZLIB::ZLIB)
      set(library ZLIB::ZLIB)
    endif()
    set(what "zlib (find_package(ZLIB); zlib1g-dev on Debian)")
  else()
    set(${out_library} "" PARENT_SCOPE)
    return()
  endif()
  if(library STREQUAL "")
    message(FATAL_ERROR "tolven_bundle: COMPRESS ${method} of bundle '${bundle}' needs "
                        "${what} to decompress, which CMake did not find; install it, or "
                        "give another COMPRESS")
  endif()
  set(${out_library} "${library}" PARENT_SCOPE)
endfunction()

# The third field of a group's lines for COMPRESS and COMPRESS_MIN_SAVING, checked, in
# `out_settings`, and the library the index then needs in `out_library`.
function(_tolven_compress_settings bundle compress min_saving assembler out_settings
         out_library)
  set(settings)
  set(library "")
  if(NOT "${compress}" STREQUAL "")
    if(NOT compress MATCHES "^(zstd|gzip|none)$")
      message(FATAL_ERROR "tolven_bundle: COMPRESS of bundle '${bundle}' takes zstd, gzip or "
                          "none, not '${compress}'")
    endif()
    if(assembler AND NOT compress STREQUAL "none")
      message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' is ASSEMBLER, which stores the "
                          "files as they are; drop COMPRESS ${compress} or ASSEMBLER")
    endif()
    list(APPEND settings "compress=${compress}")
    _tolven_decompressor("${bundle}" "${compress}" library)
  endif()
  if(NOT "${min_saving}" STREQUAL "")
    if(NOT min_saving MATCHES "^[0-9]+$" OR min_saving GREATER 99)
      message(FATAL_ERROR "tolven_bundle: COMPRESS_MIN_SAVING of bundle '${bundle}' takes a "
                          "percent from 0 to 99, not '${min_saving}'")
    endif()
    list(APPEND settings "min-saving=${min_saving}")
  endif()
  list(JOIN settings "," settings)
  set(${out_settings} "${settings}" PARENT_SCOPE)
  set(${out_library} "${library}" PARENT_SCOPE)
endfunction()

# The third field of a manifest entry's line in `out`: the entry's own compress= and
# min-saving= ("-" or "" for none), and the call's `settings` for the one it leaves out, as
# tolven-embed takes --compress and --compress-min-saving for an entry of --manifest.
function(_tolven_entry_settings entry settings out)
  set(merged)
  foreach(key compress min-saving)
    if(entry MATCHES "(^|,)${key}=([^,]*)")
      list(APPEND merged "${key}=${CMAKE_MATCH_2}")
    elseif(settings MATCHES "(^|,)${key}=([^,]*)")
      list(APPEND merged "${key}=${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(JOIN merged "," merged)
  set(${out} "${merged}" PARENT_SCOPE)
endfunction()

# Stops when two files of a bundle, of any of its groups, give one path.
function(_tolven_bundle_clashes bundle inputs paths)
  set(unique ${paths})
  list(REMOVE_DUPLICATES unique)
  list(LENGTH paths count)
  list(LENGTH unique unique_count)
  if(count EQUAL unique_count)
    return()
  endif()
  set(seen)
  set(index 0)
  foreach(path IN LISTS paths)
    list(FIND seen "${path}" clash)
    if(clash GREATER_EQUAL 0)
      list(GET inputs ${clash} other)
      list(GET inputs ${index} input)
      message(SEND_ERROR "tolven_bundle: '${other}' and '${input}' both give the path "
                         "'${path}' in bundle '${bundle}'")
    endif()
    list(APPEND seen "${path}")
    math(EXPR index "${index} + 1")
  endforeach()
  message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' has files it cannot take (above)")
endfunction()

# The entries of ALIAS pairs, "<path> <file>": `file` found at PREFIX and `path`, whatever
# its own name and folder; one file may be given under several paths. Checked as FILES are,
# but for BASE, which an alias does not need.
function(_tolven_bundle_aliases bundle prefix staging out_inputs out_paths out_lines pairs)
  set(inputs)
  set(paths)
  set(lines)
  set(failed FALSE)
  # The pairs come as one quoted list, which keeps an empty path that ARGN would drop.
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "tolven_bundle: ALIAS of bundle '${bundle}' takes pairs of a path and "
                        "a file; the last path has no file")
  endif()
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
      math(EXPR next "${index} + 1")
      list(GET pairs ${index} path)
      list(GET pairs ${next} file)
      if(path STREQUAL "")
        message(SEND_ERROR "tolven_bundle: ALIAS of bundle '${bundle}' gives '${file}' an empty "
                           "path")
        set(failed TRUE)
        continue()
      elseif(path MATCHES "[\t\n\r]")
        message(SEND_ERROR "tolven_bundle: the ALIAS path '${path}' holds a tab or a line end, "
                           "which no list of files can carry")
        set(failed TRUE)
        continue()
      endif()
      # Told now rather than by the command at build time, the first one alone.
      string(REGEX REPLACE "^/" "" parts "${prefix}${path}")
      if("/${parts}/" MATCHES "//|/\\.\\.?/")
        message(SEND_ERROR "tolven_bundle: the ALIAS path '${path}' of bundle '${bundle}' gives "
                           "'${prefix}${path}', which has an empty, '.' or '..' part; a bundle "
                           "path is names joined by '/'")
        set(failed TRUE)
        continue()
      endif()
      _tolven_input("${file}" input)
      _tolven_bundle_problem("${file}" "${input}" "" "" problem)
      if(problem)
        message(SEND_ERROR "${problem}")
        set(failed TRUE)
        continue()
      endif()
      _tolven_plain_input("${input}" "${staging}" input)
      list(APPEND inputs "${input}")
      list(APPEND paths "${prefix}${path}")
      list(APPEND lines "${prefix}${path}\t${input}")
    endforeach()
  endif()
  if(failed)
    message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' has files it cannot take (above)")
  endif()
  set(${out_inputs} "${inputs}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

# The group's PREPROCESS as one chain for _tolven_preprocess: named steps joined by ",",
# each checked (and its tool found) now, or "COMMAND" and its words joined by the unit separator (31).
function(_tolven_bundle_chain bundle out_chain)
  set(words ${ARGN})
  if(words STREQUAL "")
    set(${out_chain} "-" PARENT_SCOPE)
    return()
  endif()
  list(GET words 0 first)
  if(first STREQUAL "COMMAND")
    if(ARGC LESS 4)
      message(FATAL_ERROR "tolven_bundle: PREPROCESS COMMAND of bundle '${bundle}' names no "
                          "command; give it with @INPUT@ and @OUTPUT@ among its arguments")
    endif()
    if(NOT "${words}" MATCHES "@OUTPUT@")
      message(FATAL_ERROR "tolven_bundle: PREPROCESS COMMAND of bundle '${bundle}' has no "
                          "@OUTPUT@, the file it is to write")
    endif()
    # Joined from ARGV<n>, not ARGN, which splits an argument holding ';' in two.
    string(ASCII 31 unit)
    set(chain "COMMAND")
    math(EXPR last "${ARGC} - 1")
    foreach(index RANGE 3 ${last})
      string(APPEND chain "${unit}${ARGV${index}}")
    endforeach()
  else()
    foreach(step IN LISTS words)
      _tolven_preprocess_tool("${step}" command)
    endforeach()
    list(JOIN words "," chain)
  endif()
  set(${out_chain} "${chain}" PARENT_SCOPE)
endfunction()

# tolven_bundle(<target> <bundle> [BASE <dir>] [PREFIX <folder> | LITERAL_PREFIX <text>]
#               [STRING] [ASSEMBLER] [ALIGN <n>] [COMPRESS zstd|gzip|none]
#               [COMPRESS_MIN_SAVING <percent>] [DATA_SOURCES <count>]
#               [PRIVATE|PUBLIC|INTERFACE] [FILES <file>...]
#               [ALIAS <path> <file>...] [PREPROCESS xml-stripblanks|json-stripblanks|COMMAND <command> <arg>...]
#               [QRC <manifest>...] [GRESOURCE <manifest>...])
#
# Compiles the files into <target>, each found at run time by its path: its path relative to
# BASE (default: this source folder), with "/" between folders, in the folder PREFIX ("/www"
# and "/www/" alike), or after LITERAL_PREFIX as it is. ALIAS gives a file the path <path>
# there instead; PREPROCESS runs over the FILES and ALIAS of
# this call before they are bundled. QRC and GRESOURCE read Qt's and GTK's manifests, each
# file at the path its own tool gives it (BASE and PREFIX do not apply). The header
# "<bundle>.h" declares <bundle>_find(path), <bundle>_under(folder, &count),
# <bundle>_is_directory(path), <bundle>_list(folder, &cursor, &entry), <bundle>_resources and
# <bundle>_count for C, and for C++17 the namespace <bundle> with find(), list(), under(),
# all(), bundle() and a constexpr contains(). COMPRESS stores this call's files compressed
# where that saves COMPRESS_MIN_SAVING percent (default 10), and links the decompressor.
# Beyond DATA_SOURCES files (default 256), the files share that many data sources.
# The full reference is the README's "Bundles".
function(tolven_bundle target bundle)
  cmake_parse_arguments(PARSE_ARGV 2 bundle "STRING;ASSEMBLER;PRIVATE;PUBLIC;INTERFACE"
                        "BASE;PREFIX;LITERAL_PREFIX;ALIGN;COMPRESS;COMPRESS_MIN_SAVING;DATA_SOURCES"
                        "FILES;ALIAS;PREPROCESS;QRC;GRESOURCE")
  if(bundle_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolven_bundle: unknown arguments: ${bundle_UNPARSED_ARGUMENTS}")
  endif()
  _tolven_check_target(tolven_bundle ${target})
  _tolven_visibility(tolven_bundle ${target} "${bundle_PRIVATE}" "${bundle_PUBLIC}"
                     "${bundle_INTERFACE}" visibility)
  _tolven_check_name(tolven_bundle "${bundle}")
  if(DEFINED bundle_DATA_SOURCES)
    if(NOT bundle_DATA_SOURCES MATCHES "^[1-9][0-9]*$" OR bundle_DATA_SOURCES GREATER 65536)
      message(FATAL_ERROR "tolven_bundle: DATA_SOURCES of bundle '${bundle}' takes a count "
                          "from 1 to 65536, not '${bundle_DATA_SOURCES}'")
    endif()
    if(bundle_ASSEMBLER)
      message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' is ASSEMBLER, which writes a "
                          "data source a file; drop DATA_SOURCES or ASSEMBLER")
    endif()
  endif()
  set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED bundle_BASE)
    _tolven_relative("${bundle_BASE}" base)
    get_filename_component(base "${base}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    # A BASE in the build folder may be made by the build with the files under it.
    _tolven_in_build_tree("${base}" in_build)
    if(NOT IS_DIRECTORY "${base}" AND NOT in_build)
      if(EXISTS "${base}")
        set(what "is not a folder")
      else()
        set(what "does not exist")
      endif()
      message(FATAL_ERROR "tolven_bundle: BASE '${bundle_BASE}' of bundle '${bundle}' ${what} "
                          "(looked for '${base}'); give the folder the bundle's paths are "
                          "relative to")
    endif()
  endif()
  if("${bundle_FILES}${bundle_ALIAS}${bundle_QRC}${bundle_GRESOURCE}" STREQUAL "")
    message(WARNING "tolven_bundle: bundle '${bundle}' of '${target}' is given no FILES, as "
                    "from a glob that matched nothing; check the glob's folder and pattern")
  endif()
  # A PREFIX is a folder, its last '/' implied; LITERAL_PREFIX is put before the paths as it is.
  set(prefix_keyword PREFIX)
  if(DEFINED bundle_LITERAL_PREFIX)
    set(prefix_keyword LITERAL_PREFIX)
  endif()
  if(DEFINED bundle_PREFIX AND DEFINED bundle_LITERAL_PREFIX)
    message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' is given PREFIX and "
                        "LITERAL_PREFIX; give one (PREFIX is a folder, LITERAL_PREFIX is put "
                        "before each path as it is)")
  endif()
  set(prefix "${bundle_PREFIX}")
  if(DEFINED bundle_LITERAL_PREFIX)
    set(prefix "${bundle_LITERAL_PREFIX}")
  elseif(NOT prefix STREQUAL "" AND NOT prefix MATCHES "/$")
    string(APPEND prefix "/")
  endif()
  # The folders the prefix names (up to its last '/', one '/' in front aside) begin every
  # path: one empty, '.' or '..' would have the build refuse every file; it is said now.
  set(prefix_folders "${prefix}")
  if(prefix MATCHES "^/")
    # Not REGEX REPLACE "^/": it would take every '/' in front, one after another.
    string(SUBSTRING "${prefix}" 1 -1 prefix_folders)
  endif()
  string(FIND "${prefix_folders}" "/" last_slash REVERSE)
  math(EXPR folders_length "${last_slash} + 1")
  string(SUBSTRING "${prefix_folders}" 0 ${folders_length} prefix_folders)
  if(prefix_folders MATCHES "(^|/)(\\.\\.|\\.)?/")
    message(FATAL_ERROR "tolven_bundle: the ${prefix_keyword} '${bundle_${prefix_keyword}}' of "
                        "bundle '${bundle}' has an empty, '.' or '..' part; a bundle path is "
                        "names joined by '/'")
  endif()
  set(bundle_folder "${CMAKE_CURRENT_BINARY_DIR}/tolven_bundle/${target}")
  _tolven_bundle_inputs("${bundle}" "${base}" "${prefix}" "${bundle_folder}/${bundle}.staged"
                        inputs paths lines ${bundle_FILES})
  _tolven_bundle_aliases("${bundle}" "${prefix}" "${bundle_folder}/${bundle}.staged"
                         alias_inputs alias_paths alias_lines "${bundle_ALIAS}")
  list(APPEND inputs ${alias_inputs})
  list(APPEND paths ${alias_paths})
  list(APPEND lines ${alias_lines})
  # PREPROCESS: the bundle reads each file's output, under the file's own path.
  if(DEFINED bundle_PREPROCESS)
    _tolven_bundle_chain("${bundle}" chain ${bundle_PREPROCESS})
    set(preprocessed)
    set(lines)
    foreach(input path IN ZIP_LISTS inputs paths)
      _tolven_preprocess("${bundle_folder}/${bundle}.pre" "${input}" "${path}" "${chain}" output)
      list(APPEND preprocessed "${output}")
      list(APPEND lines "${path}\t${output}")
    endforeach()
    set(inputs ${preprocessed})
  endif()
  # How this call's files are stored: the third field of their lines, and of a manifest
  # entry's for each setting the manifest leaves out.
  _tolven_compress_settings("${bundle}" "${bundle_COMPRESS}" "${bundle_COMPRESS_MIN_SAVING}"
                            "${bundle_ASSEMBLER}" settings decompressor)
  if(NOT settings STREQUAL "")
    list(TRANSFORM lines APPEND "\t${settings}")
  endif()
  # The manifests: read now, and read again when one changes. compressed="true" takes the
  # bundle's COMPRESS where it names a method, else gzip, as glib-compile-resources does.
  set(gtk_compress gzip)
  if(DEFINED bundle_COMPRESS AND NOT bundle_COMPRESS STREQUAL "none"
     AND NOT bundle_COMPRESS STREQUAL "")
    set(gtk_compress "${bundle_COMPRESS}")
  endif()
  set(failed FALSE)
  foreach(kind QRC GRESOURCE)
    foreach(manifest IN LISTS bundle_${kind})
      _tolven_relative("${manifest}" spelled)
      get_filename_component(manifest "${spelled}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(NOT EXISTS "${manifest}" OR IS_DIRECTORY "${manifest}")
        message(SEND_ERROR "tolven_bundle: the ${kind} manifest '${manifest}' of bundle "
                           "'${bundle}' does not exist or is a folder")
        set(failed TRUE)
        continue()
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
      _tolven_manifest_read(${kind} "${manifest}" "${gtk_compress}" "${bundle_ASSEMBLER}"
                            manifest_files manifest_paths manifest_settings manifest_steps
                            manifest_failed)
      if(manifest_failed)
        set(failed TRUE)
      endif()
      # Gathered in blocks of 256: appending to the whole lists copies them each time.
      set(block_inputs)
      set(block_paths)
      set(block_lines)
      set(block_count 0)
      foreach(file path setting steps IN ZIP_LISTS manifest_files manifest_paths
              manifest_settings manifest_steps)
        # A name that rules cannot carry is read, or preprocessed, through a link.
        _tolven_plain_input("${file}" "${bundle_folder}/${bundle}.staged" input)
        if(NOT steps STREQUAL "-")
          _tolven_preprocess("${bundle_folder}/${bundle}.pre" "${input}" "${path}" "${steps}"
                             input)
        endif()
        set(line "${path}\t${input}")
        _tolven_entry_settings("${setting}" "${settings}" setting)
        if(NOT setting STREQUAL "")
          string(APPEND line "\t${setting}")
          if(setting MATCHES "compress=(zstd|gzip)")
            _tolven_decompressor("${bundle}" "${CMAKE_MATCH_1}" library)
            list(APPEND decompressor ${library})
          endif()
        endif()
        list(APPEND block_inputs "${input}")
        list(APPEND block_paths "${path}")
        list(APPEND block_lines "${line}")
        math(EXPR block_count "(${block_count} + 1) % 256")
        if(block_count EQUAL 0)
          list(APPEND inputs "${block_inputs}")
          list(APPEND paths "${block_paths}")
          list(APPEND lines "${block_lines}")
          set(block_inputs)
          set(block_paths)
          set(block_lines)
        endif()
      endforeach()
      if(block_count GREATER 0)
        list(APPEND inputs "${block_inputs}")
        list(APPEND paths "${block_paths}")
        list(APPEND lines "${block_lines}")
      endif()
      unset(block_inputs)
      unset(block_paths)
      unset(block_lines)
    endforeach()
  endforeach()
  if(failed)
    message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' has manifest entries it cannot take "
                        "(above)")
  endif()

  _tolven_data_switches(tolven_bundle "${bundle_STRING}" "${bundle_ASSEMBLER}"
                        "bundle '${bundle}' without it" switches)
  _tolven_align_switches(tolven_bundle "${bundle_ALIGN}" align_switches)
  _tolven_export_switches(${target} export_switches)
  list(APPEND switches ${align_switches} ${export_switches})

  # Every call on one target and bundle adds a group of files, each with its BASE and
  # PREFIX, to one index; the rule is made once all of them are known, at the end of this
  # folder's CMakeLists.txt. The groups are held on the target, in properties named after the
  # bundle, where the deferred call finds them.
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    # An ALIAS holds no properties and takes no sources: CMake refuses it, as it does in
    # tolven_embed(), here rather than at the end of the folder.
    target_sources(${target} PRIVATE)
    return()
  endif()
  set(key "_TOLVEN_BUNDLE_${bundle}")
  get_property(started TARGET ${target} PROPERTY "${key}_SWITCHES" SET)
  if(NOT started)
    _tolven_register(tolven_bundle ${target} ${bundle} "bundle ${bundle}" ${bundle}
                     ${bundle}_find ${bundle}_resources ${bundle}_count
                     ${bundle}_under ${bundle}_is_directory ${bundle}_list)
    set_property(TARGET ${target} PROPERTY "${key}_SWITCHES" "${switches}")
    set_property(TARGET ${target} PROPERTY "${key}_VISIBILITY" "${visibility}")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tolven_bundle_rule [[${target}]] [[${bundle}]])")
  else()
    get_property(first TARGET ${target} PROPERTY "${key}_SWITCHES")
    if(NOT "${first}" STREQUAL "${switches}")
      message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' of '${target}' is given again "
                          "with other STRING, ASSEMBLER or ALIGN; every group of one bundle takes the same")
    endif()
  endif()
  # The index includes the decompressor's header once a file is stored compressed, and the
  # target links it.
  if(decompressor)
    list(REMOVE_DUPLICATES decompressor)
    target_link_libraries(${target} ${visibility} ${decompressor})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY "${key}_INPUTS" ${inputs})
  set_property(TARGET ${target} APPEND PROPERTY "${key}_PATHS" ${paths})
  set_property(TARGET ${target} APPEND PROPERTY "${key}_LINES" ${lines})
  if(DEFINED bundle_DATA_SOURCES)
    set_property(TARGET ${target} PROPERTY "${key}_DATA_SOURCES" ${bundle_DATA_SOURCES})
  endif()
endfunction()

# The numbers 0 to `count` - 1 in `out_numbers`, made a hundred at a time: a bundle of
# 10,000 files spent a tenth of its configure time appending its sources' names one by one.
function(_tolven_numbers count out_numbers)
  set(numbers)
  if(count GREATER 0)
    set(units 0 1 2 3 4 5 6 7 8 9)
    set(hundred ${units})
    foreach(tens 1 2 3 4 5 6 7 8 9)
      list(TRANSFORM units PREPEND ${tens} OUTPUT_VARIABLE decade)
      list(APPEND hundred ${decade})
    endforeach()
    list(TRANSFORM hundred REPLACE "^(.)$" "0\\1" OUTPUT_VARIABLE padded)
    list(APPEND numbers ${hundred})
    math(EXPR last "(${count} - 1) / 100")
    if(last GREATER 0)
      foreach(high RANGE 1 ${last})
        list(TRANSFORM padded PREPEND ${high} OUTPUT_VARIABLE block)
        list(APPEND numbers ${block})
      endforeach()
    endif()
    list(SUBLIST numbers 0 ${count} numbers)
  endif()
  set(${out_numbers} "${numbers}" PARENT_SCOPE)
endfunction()

# The rule of a bundle, once every group of it is known: a list file of "PATH<tab>FILE"
# lines, the conversion, and the sources attached to the target.
function(_tolven_bundle_rule target bundle)
  set(key "_TOLVEN_BUNDLE_${bundle}")
  get_property(inputs TARGET ${target} PROPERTY "${key}_INPUTS")
  get_property(paths TARGET ${target} PROPERTY "${key}_PATHS")
  get_property(switches TARGET ${target} PROPERTY "${key}_SWITCHES")
  get_property(visibility TARGET ${target} PROPERTY "${key}_VISIBILITY")
  _tolven_bundle_clashes("${bundle}" "${inputs}" "${paths}")
  # A file neither there nor made by the build, asked once this folder is read, so that a
  # rule given after the call counts.
  # Those in the build folder are left out as a list, not asked one by one.
  _tolven_regex_escape("${CMAKE_BINARY_DIR}" binary_pattern)
  set(outside ${inputs})
  list(FILTER outside EXCLUDE REGEX "^${binary_pattern}(/|$)")
  set(missing FALSE)
  foreach(input IN LISTS outside)
    if(NOT EXISTS "${input}")
      get_source_file_property(generated "${input}" GENERATED)
      if(NOT generated)
        message(SEND_ERROR "tolven_bundle: '${input}' does not exist; check the spelling, or, "
                           "for a file the build makes, make it with add_custom_command(OUTPUT "
                           "...) or mark it GENERATED")
        set(missing TRUE)
      endif()
    elseif(IS_DIRECTORY "${input}")
      # Plain paths are taken as a list at the call: a folder among them is told here.
      message(SEND_ERROR "tolven_bundle: '${input}' is a folder; give its files, for instance "
                         "with file(GLOB_RECURSE ... CONFIGURE_DEPENDS)")
      set(missing TRUE)
    endif()
  endforeach()
  set(inside ${inputs})
  list(FILTER inside INCLUDE REGEX "^${binary_pattern}(/|$)")
  foreach(input IN LISTS inside)
    if(IS_DIRECTORY "${input}")
      message(SEND_ERROR "tolven_bundle: '${input}' is a folder; give its files, for instance "
                         "with file(GLOB_RECURSE ... CONFIGURE_DEPENDS)")
      set(missing TRUE)
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "tolven_bundle: bundle '${bundle}' has files it cannot take (above)")
  endif()
  _tolven_tool(tolven_bundle tool tool_depends per_config)
  _tolven_folder(tolven_bundle ${target} ${per_config} folder folders)
  # One data source a file, named by its place in path order, and the index; each replaced
  # only when its text changes, and the stamp new after every run (see tolven_embed()).
  # Beyond `shared` files, that many sources hold them all: 10,000 files of 1 to 64 KiB
  # built and checked fastest in 256 (README, "At 10,000 files"). The assembler's sources
  # are one a file.
  set(sources "${bundle}.c")
  list(LENGTH inputs count)
  set(source_count ${count})
  if(NOT "--assembler" IN_LIST switches)
    get_property(shared TARGET ${target} PROPERTY "${key}_DATA_SOURCES")
    if(NOT shared)
      set(shared 256)
    endif()
    list(APPEND switches --data-sources ${shared})
    if(count GREATER shared)
      set(source_count ${shared})
    endif()
  endif()
  _tolven_numbers(${source_count} data_sources)
  list(TRANSFORM data_sources PREPEND "${bundle}.")
  list(TRANSFORM data_sources APPEND ".c")
  list(APPEND sources ${data_sources})
  list(TRANSFORM sources PREPEND "${folder}/" OUTPUT_VARIABLE outputs)
  list(PREPEND sources "${bundle}.stamp")
  # The files travel in a list file, not on the command line: thousands of paths would pass
  # what a shell or cmd.exe takes (8,191 characters on Windows). It is written only when it
  # changes, so that an unchanged list converts nothing again.
  get_property(lines TARGET ${target} PROPERTY "${key}_LINES")
  list(JOIN lines "\n" listed)
  if(NOT listed STREQUAL "")
    string(APPEND listed "\n")
  endif()
  foreach(each IN LISTS folders)
    set(list_file "${each}/${bundle}.files")
    set(old "none")
    if(EXISTS "${list_file}")
      file(READ "${list_file}" old)
    endif()
    if(NOT old STREQUAL listed)
      file(WRITE "${list_file}" "${listed}")
    endif()
  endforeach()
  # Ninja and Make read the files from a dependency file the run writes, rather than from
  # 10,000 DEPENDS that CMake writes out and the generator reads at every build; the list
  # file, which changes when a file joins or leaves, stays a DEPENDS. Files the build makes
  # stay DEPENDS too, so that they are made first.
  set(depends ${inputs})
  set(list_switch "${bundle}.files")
  set(stamp_switch "${bundle}.stamp")
  set(depfile_switches)
  set(depfile_option)
  # A name the dependency file cannot carry to both (tolven-embed would refuse it) keeps the
  # bundle on DEPENDS: one test over all the names, not one a file.
  string(JOIN "\n" every_name "${folder}" ${inputs})
  string(ASCII 1 2 3 4 5 6 7 8 9 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
         127 controls)
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.20 AND CMAKE_GENERATOR MATCHES "Ninja|Makefiles"
     AND NOT every_name MATCHES "[]=%*?|&'\"<>^`~()#$\\[]|[ :]\n|[ :]$"
     AND NOT every_name MATCHES "[${controls}]")
    set(depends ${inside})
    # Named whole: CMake reads the dependency file's names from this folder, not the rule's.
    set(list_switch "${folder}/${bundle}.files")
    set(stamp_switch "${folder}/${bundle}.stamp")
    set(depfile_switches --depfile "${folder}/${bundle}.d")
    set(depfile_option DEPFILE "${folder}/${bundle}.d")
  endif()
  set(run_folder "${folder}")
  set(output_switch .)
  set(depfile_as_written OFF)
  # Ninja reads a dependency file whose names are its own (relative to the build's top
  # folder, the rule's output named as build.ninja names it) as it stands. Otherwise CMake
  # runs `cmake -E cmake_transform_depfile` after every run, which took 0.2 s of a 0.5 s
  # build after one file of 10,000 was touched. So the run starts in the top folder and
  # names its outputs from there (their texts do not name the folder).
  file(RELATIVE_PATH from_top "${CMAKE_BINARY_DIR}" "${folder}")
  if(depfile_option AND CMAKE_GENERATOR MATCHES "Ninja" AND NOT from_top STREQUAL ""
     AND NOT from_top MATCHES "^\\.\\./|^\\.\\.$|:" AND NOT IS_ABSOLUTE "${from_top}")
    set(run_folder "${CMAKE_BINARY_DIR}")
    set(output_switch "${from_top}")
    set(list_switch "${from_top}/${bundle}.files")
    set(stamp_switch "${from_top}/${bundle}.stamp")
    # Without the empty rule for each input that Make needs: Ninja's reading of 10,000 of
    # them doubled the time of a build with nothing to do.
    set(depfile_switches --depfile "${from_top}/${bundle}.d" --depfile-for-ninja)
    set(depfile_as_written ON)
  endif()
  cmake_policy(PUSH)
  if(depfile_as_written)
    cmake_policy(SET CMP0116 OLD)
  endif()
  add_custom_command(
    OUTPUT "${folder}/${bundle}.stamp"
    BYPRODUCTS ${outputs} "${folder}/${bundle}.h"
    COMMAND "${tool}" --bundle "${bundle}" ${switches} --stamp "${stamp_switch}"
            ${depfile_switches} --files-from "${list_switch}" --output-dir "${output_switch}"
    WORKING_DIRECTORY "${run_folder}"
    DEPENDS ${depends} "${folder}/${bundle}.files" ${tool_depends}
    ${depfile_option}
    COMMENT "Bundling ${count} files as ${bundle}"
    VERBATIM)
  cmake_policy(POP)
  _tolven_attach(${target} ${bundle} "${folder}" "${folders}" ${visibility} ${sources})
  if("--assembler" IN_LIST switches)
    _tolven_assembler_sources(${target} "${folders}" ${data_sources})
  endif()
  # The header's C++ interface needs C++17 (its C interface serves any standard): a target
  # that includes it gets that standard rather than an #error.
  if(CMAKE_CXX_COMPILER_LOADED)
    target_compile_features(${target} ${visibility} cxx_std_17)
  endif()
endfunction()
