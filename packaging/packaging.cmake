# What a system installation holds beside the program: the manual page and bash completion made from
# the command registry at build time, the licence, the Debian changelog, and the Debian package itself
# (cpack -G DEB in a release build; scripts/build_deb.sh).

file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/version.hpp VORLANE_VERSION_LINE REGEX "VERSION = \"[^\"]+\"")
string(REGEX REPLACE ".*VERSION = \"([^\"]+)\".*" "\\1" VORLANE_VERSION "${VORLANE_VERSION_LINE}")
set(VORLANE_PACKAGE vorlane-tools)
set(VORLANE_MAINTAINER "The vorlane_tools developers <developers@vorlane-tools.org>")
set(VORLANE_PACKAGE_RELEASE 1)

add_executable(make_reference_pages packaging/make_reference_pages.cpp)
target_compile_options(make_reference_pages PRIVATE ${VORLANE_WARNINGS})
target_link_libraries(make_reference_pages PRIVATE vorlane_core)

set(VORLANE_REFERENCE_DIR ${CMAKE_BINARY_DIR}/reference)
set(VORLANE_MAN_PAGE ${VORLANE_REFERENCE_DIR}/vorlane_tools.1)
set(VORLANE_COMPLETION ${VORLANE_REFERENCE_DIR}/vorlane_tools)
set(VORLANE_CHANGELOG ${VORLANE_REFERENCE_DIR}/changelog.Debian)
string(TIMESTAMP VORLANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.Debian.in ${VORLANE_CHANGELOG} @ONLY)
add_custom_command(
  OUTPUT ${VORLANE_MAN_PAGE} ${VORLANE_COMPLETION} ${VORLANE_MAN_PAGE}.gz ${VORLANE_CHANGELOG}.gz
  COMMAND make_reference_pages ${VORLANE_MAN_PAGE} ${VORLANE_COMPLETION}
  COMMAND gzip -9nf -k ${VORLANE_MAN_PAGE} ${VORLANE_CHANGELOG}
  DEPENDS make_reference_pages ${VORLANE_CHANGELOG}
  COMMENT "Making the manual page and the bash completion from the command registry")
add_custom_target(reference_pages ALL DEPENDS ${VORLANE_MAN_PAGE}.gz ${VORLANE_COMPLETION} ${VORLANE_CHANGELOG}.gz)

install(FILES ${VORLANE_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VORLANE_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
set(VORLANE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VORLANE_PACKAGE})
install(FILES packaging/copyright DESTINATION ${VORLANE_DOC_DIR})
install(FILES ${VORLANE_CHANGELOG}.gz DESTINATION ${VORLANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VORLANE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${VORLANE_VERSION})
set(CPACK_PACKAGE_CONTACT "${VORLANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORLANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "prepare and upload street-level photographs to Vorlane
vorlane_tools works out for each photograph of a folder tree, or for each
frame sampled from dash-cam and action-cam videos, when, where and facing
which way it was taken (from EXIF, GPS tracks or camera telemetry), groups
the photographs into sequences, writes a description into their EXIF and
uploads them to the Vorlane map-imagery service.")
include(CPack)
