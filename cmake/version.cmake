# The version has one source: the top entry of debian/changelog,
# "qz-begleitprogramme (EPOCH:UPSTREAM-REVISION) ...". The programs, their
# manual pages and the package take the upstream version from it; a
# packager's Debian revision (1.0-2) or epoch changes the package's version
# only, never what the programs say.
#   QZ_UPSTREAM_VERSION  1.0     (--version, the manual pages' title line)
#   QZ_DEBIAN_REVISION   2       (empty for a native version)
#   QZ_DEBIAN_EPOCH      1       (empty without an epoch)
#   QZ_NUMERIC_VERSION   1.0     (its leading numbers, for project())
set(QZ_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
file(STRINGS ${QZ_CHANGELOG} qz_top LIMIT_COUNT 1)
if(NOT qz_top MATCHES "^qz-begleitprogramme \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog: the top entry names no version of qz-begleitprogramme: ${qz_top}")
endif()
set(qz_full ${CMAKE_MATCH_1})
set(QZ_DEBIAN_EPOCH "")
if(qz_full MATCHES "^([0-9]+):(.*)$")
  set(QZ_DEBIAN_EPOCH ${CMAKE_MATCH_1})
  set(qz_full ${CMAKE_MATCH_2})
endif()
set(QZ_DEBIAN_REVISION "")
if(qz_full MATCHES "^(.+)-([^-]+)$")
  set(QZ_UPSTREAM_VERSION ${CMAKE_MATCH_1})
  set(QZ_DEBIAN_REVISION ${CMAKE_MATCH_2})
else()
  set(QZ_UPSTREAM_VERSION ${qz_full})
endif()
if(NOT QZ_UPSTREAM_VERSION MATCHES "^([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "debian/changelog: the upstream version ${QZ_UPSTREAM_VERSION} does not begin with a number")
endif()
set(QZ_NUMERIC_VERSION ${CMAKE_MATCH_1})
# A new changelog entry configures the tree again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QZ_CHANGELOG})
