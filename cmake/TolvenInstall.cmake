# What `cmake --install` and `cpack` put on a system: the tool, its man page, the CMake
# package with tolven_embed(), <tolven/bundle.hpp>, and the documents a Debian package must
# carry.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOLVEN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tolven")
set_target_properties(tolven-embed PROPERTIES EXPORT_NAME embed)
install(TARGETS tolven tolven-embed tolven_bundle_runtime EXPORT tolvenTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES include/tolven/bundle.hpp include/tolven/resource_stream.hpp
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/tolven")
install(EXPORT tolvenTargets NAMESPACE tolven:: DESTINATION "${TOLVEN_CMAKE_DIR}")
# tolven-config.cmake, the name CMake looks for whatever case find_package() is given in
# (tolven, TOLVEN, Tolven).
configure_package_config_file(cmake/tolvenConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/tolven-config.cmake" INSTALL_DESTINATION "${TOLVEN_CMAKE_DIR}")
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/tolven-config-version.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/tolven-config.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/tolven-config-version.cmake"
  cmake/TolvenEmbed.cmake
  cmake/TolvenManifest.cmake
  cmake/TolvenReservedNames.txt
  cmake/TolvenStandardHeaders.txt
  cmake/TolvenLibraryNames.txt
  cmake/TolvenSectionNames.txt
  DESTINATION "${TOLVEN_CMAKE_DIR}")

# Man pages and the changelog go out compressed, as Debian wants them; -n keeps the name
# and time out of the archive, so the same sources give the same bytes.
find_program(TOLVEN_GZIP gzip)
set(docs_dir "${CMAKE_CURRENT_BINARY_DIR}/docs")

if(TOLVEN_GZIP)
  add_custom_command(OUTPUT "${docs_dir}/tolven.1.gz" "${docs_dir}/tolven-embed.1.gz"
                            "${docs_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${docs_dir}"
    COMMAND "${TOLVEN_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/man/tolven.1" > "${docs_dir}/tolven.1.gz"
    COMMAND "${TOLVEN_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/man/tolven-embed.1"
            > "${docs_dir}/tolven-embed.1.gz"
    COMMAND "${TOLVEN_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/packaging/changelog"
            > "${docs_dir}/changelog.gz"
    DEPENDS man/tolven.1 man/tolven-embed.1 packaging/changelog VERBATIM)
  add_custom_target(tolven_docs ALL DEPENDS "${docs_dir}/tolven.1.gz" "${docs_dir}/tolven-embed.1.gz"
                                            "${docs_dir}/changelog.gz")
  install(FILES "${docs_dir}/tolven.1.gz" "${docs_dir}/tolven-embed.1.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${docs_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
else()
  install(FILES man/tolven.1 man/tolven-embed.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES packaging/changelog DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()
install(FILES README.md CHANGELOG.md packaging/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# tolven(1) names where the README is, which is /usr/share/doc only under /usr: the page
# installed says the prefix it is installed under (cmake --install --prefix, cpack's /usr).
# It is written where it is installed, never in the build folder, so that installs of one
# build into several prefixes at once each get their own.
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  file(READ \"${PROJECT_SOURCE_DIR}/man/tolven.1\" text)
  string(REPLACE \"/usr/share/doc/tolven\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\"
         text \"\${text}\")
  set(compressed FALSE)
  if(EXISTS \"\${folder}/tolven.1.gz\")
    set(compressed TRUE)
  endif()
  file(WRITE \"\${folder}/tolven.1\" \"\${text}\")
  if(compressed)
    execute_process(COMMAND \"${TOLVEN_GZIP}\" -9nf \"\${folder}/tolven.1\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"cannot compress \${folder}/tolven.1\")
    endif()
  endif()
")

set(CPACK_PACKAGE_NAME tolven)
set(CPACK_PACKAGE_VENDOR "TOLVEN")
set(TOLVEN_PACKAGE_CONTACT
    "The TOLVEN developers <developers@tolven.invalid>"
    CACHE STRING "Maintainer of the packages cpack makes: name <e-mail address>")
set(CPACK_PACKAGE_CONTACT "${TOLVEN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts the bytes of a file into C source")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TOLVEN turns the bytes of a file into C source, an unsigned char array\n"
    "initializer or one zero-terminated string literal, so that data (images,\n"
    "fonts, firmware blobs, scripts) can be compiled into a program. Its CMake\n"
    "package offers tolven_embed(), which converts data files at build time, and\n"
    "tolven-embed does the same from Meson, Make or any other build system.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
if(TOLVEN_STATIC_RUNTIME)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
# tolven-embed links the compression libraries it was built with (src/CMakeLists.txt).
get_target_property(tolven_embed_definitions tolven_embed_core INTERFACE_COMPILE_DEFINITIONS)
if("TOLVEN_HAVE_ZSTD=1" IN_LIST tolven_embed_definitions)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libzstd1")
endif()
if("TOLVEN_HAVE_ZLIB=1" IN_LIST tolven_embed_definitions)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", zlib1g")
endif()
include(CPack)
