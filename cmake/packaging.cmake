# Installation and the Debian package: every program built under src/, its
# manual page, the example product folder, the documentation and the
# settings template.
include(GNUInstallDirs)

# Every executable defined under src/, in any depth of folders: the three
# programs and the virtual printer that the pdf ports start.
function(qz_collect_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(GLOBAL APPEND PROPERTY QZ_PROGRAMS ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qz_collect_programs(${sub})
  endforeach()
endfunction()
get_property(top DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(dir IN LISTS top)
  if(dir MATCHES "^${CMAKE_SOURCE_DIR}/src/")
    qz_collect_programs(${dir})
  endif()
endforeach()
get_property(QZ_PROGRAMS GLOBAL PROPERTY QZ_PROGRAMS)
# The virtual printer is no program a user starts: it goes with the helper
# programs, where the pdf ports look for it from bin/.
set(QZ_HELPERS qz-pdf-printer)
list(REMOVE_ITEM QZ_PROGRAMS ${QZ_HELPERS})
install(TARGETS ${QZ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${QZ_HELPERS} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qz)
# A stripped installation (the package's) also drops the compilers' version
# notes, as Debian's own packages do.
foreach(program IN LISTS QZ_PROGRAMS)
  list(APPEND qz_installed "${CMAKE_INSTALL_BINDIR}/${program}")
endforeach()
foreach(helper IN LISTS QZ_HELPERS)
  list(APPEND qz_installed "${CMAKE_INSTALL_LIBEXECDIR}/qz/${helper}")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file ${qz_installed})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
    endforeach()
  endif()
")

# Manual pages, compressed as Debian ships them, for the programs that
# exist: build/man/NAME.1 with the version in its title line, and .gz.
find_program(GZIP gzip REQUIRED)
# groff's German hyphenation patterns (groff-base has them).
execute_process(COMMAND groff -mandoc -Z -z
                INPUT_FILE ${CMAKE_SOURCE_DIR}/cmake/hyphen_probe.roff
                RESULT_VARIABLE probe ERROR_VARIABLE probe_errors)
if(probe EQUAL 0 AND probe_errors STREQUAL "")
  set(QZ_GERMAN_PATTERNS ON)
else()
  set(QZ_GERMAN_PATTERNS OFF)
  message(STATUS "groff has no German hyphenation patterns: the manual pages are not hyphenated")
endif()
foreach(program IN LISTS QZ_PROGRAMS)
  set(page ${CMAKE_SOURCE_DIR}/man/${program}.1)
  if(EXISTS ${page})
    set(made ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(packed ${made}.gz)
    add_custom_command(OUTPUT ${made} ${packed}
                       COMMAND ${CMAKE_COMMAND} -DSOURCE=${page} -DOUTPUT=${made} -DVERSION=${QZ_UPSTREAM_VERSION}
                               -DGERMAN_PATTERNS=${QZ_GERMAN_PATTERNS} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
                       COMMAND ${GZIP} -9 -n -c ${made} > ${packed}
                       DEPENDS ${page} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake VERBATIM)
    list(APPEND QZ_MAN_PAGES ${packed})
    list(APPEND QZ_MAN_PAGES_MADE ${made})
  endif()
endforeach()
add_custom_target(qz_man_pages ALL DEPENDS ${QZ_MAN_PAGES})
install(FILES ${QZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qz/examples)

# The documentation folder: the README and docs/, the machine-readable copyright file
# and the changelog (debian/changelog, read by cmake/version.cmake),
# compressed as Debian ships it. The Debian package's build leaves the
# copyright file, the changelog and the lintian overrides to debhelper,
# which installs them from debian/ (QZ_PACKAGE_FILES=OFF).
option(QZ_PACKAGE_FILES "Install the copyright file, the changelog and the lintian overrides" ON)
set(QZ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qz-begleitprogramme)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QZ_DOC_DIR})
# The README's details, for users and developers, beside it as in the sources.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QZ_DOC_DIR}/docs)
if(QZ_PACKAGE_FILES)
  # Debian's name for it: changelog.Debian.gz where the version has a Debian
  # revision, changelog.gz for a native version.
  if(QZ_DEBIAN_REVISION STREQUAL "")
    set(packed_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  else()
    set(packed_changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
  endif()
  add_custom_command(OUTPUT ${packed_changelog}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                     COMMAND ${GZIP} -9 -n -c ${QZ_CHANGELOG} > ${packed_changelog}
                     DEPENDS ${QZ_CHANGELOG} VERBATIM)
  add_custom_target(qz_changelog ALL DEPENDS ${packed_changelog})
  install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${packed_changelog} DESTINATION ${QZ_DOC_DIR})
  # What lintian is told to accept, with the reason for each.
  install(FILES ${CMAKE_SOURCE_DIR}/debian/qz-begleitprogramme.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qz-begleitprogramme)
endif()

# The settings template, every setting commented out: /etc/qz.conf (a
# conffile of the package) for an installation into /usr, where the
# programs read it; under any other prefix it goes to the documentation
# folder, to be copied to /etc/qz.conf or ~/.config/qz/qz.conf, as nothing
# reads <prefix>/etc.
# An installation straight into the system keeps an /etc/qz.conf that is
# there: it is the administrator's.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(qz_conf_dir /etc)
  else()
    set(qz_conf_dir \"\${CMAKE_INSTALL_PREFIX}/${QZ_DOC_DIR}\")
  endif()
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND qz_conf_dir STREQUAL \"/etc\" AND EXISTS /etc/qz.conf)
    message(STATUS \"Kept: /etc/qz.conf\")
  else()
    file(INSTALL DESTINATION \"\${qz_conf_dir}\" TYPE FILE FILES \"${CMAKE_SOURCE_DIR}/packaging/qz.conf\")
  endif()
")

set(CPACK_GENERATOR DEB)
# cpack gives the files of its package the time SOURCE_DATE_EPOCH: the
# changelog's date, as dpkg-buildpackage sets it, where it is not set.
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${QZ_CHANGELOG} -S Timestamp
                  OUTPUT_VARIABLE qz_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_time.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${qz_changelog_time})\nendif()\n")
endif()
set(CPACK_PACKAGE_NAME qz-begleitprogramme)
# The changelog's version: the upstream version, and the packager's Debian
# revision and epoch where it has them.
set(CPACK_PACKAGE_VERSION ${QZ_UPSTREAM_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QZ_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_EPOCH ${QZ_DEBIAN_EPOCH})
# A contact of the project, no person's.
set(CPACK_PACKAGE_CONTACT "Die Entwickler der QZ-Begleitprogramme <entwickler@qz-begleitprogramme.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "German text-mode companions of the QZ calculation-sheet product")
set(CPACK_PACKAGE_DESCRIPTION "qzprint prints calculation sheets as blank forms through a printer
definition, to a file, a device, a CUPS queue or as PDF. zeigtext shows a
text file full-screen. qzinstall copies the product from its floppy to a
hard disk. Drive letters and printer ports are mapped onto the host by
settings (/etc/qz.conf).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the programs link (from dpkg-shlibdeps), the
# virtual printer's font, found through fontconfig at run time, and
# libarchive, which the programs load only when an archive is a drive.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libarchive13")
# lp for the printer ports that print through CUPS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
# /etc/qz.conf is the administrator's: an upgrade keeps their changes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(QZ_BUILD_TESTS)
  # The manual pages as man shows them: no warnings, German hyphenation.
  add_test(NAME ManPages.GermanHyphenationAndNoWarnings
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/man/man_pages_test.sh ${QZ_MAN_PAGES_MADE})
endif()
