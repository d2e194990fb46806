# Installation and the Debian package: every program built under src/, its
# manual page, and the example product folder.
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

# Manual pages, compressed as Debian ships them, for the programs that exist.
find_program(GZIP gzip REQUIRED)
foreach(program IN LISTS QZ_PROGRAMS)
  set(page ${CMAKE_SOURCE_DIR}/man/${program}.1)
  if(EXISTS ${page})
    set(packed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${packed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${GZIP} -9 -n -c ${page} > ${packed}
                       DEPENDS ${page} VERBATIM)
    list(APPEND QZ_MAN_PAGES ${packed})
  endif()
endforeach()
add_custom_target(qz_man_pages ALL DEPENDS ${QZ_MAN_PAGES})
install(FILES ${QZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qz/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qz-begleitprogramme)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Die Entwickler der QZ-Begleitprogramme <qz@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "German text-mode companions of the QZ calculation-sheet product")
set(CPACK_PACKAGE_DESCRIPTION "qzprint prints calculation sheets as blank forms through a printer \
definition, to a file, a device, a CUPS queue or as PDF. zeigtext shows a text file full-screen. \
qzinstall copies the product from its floppy to a hard disk. Drive letters and printer ports are \
mapped onto the host by settings.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the programs link (from dpkg-shlibdeps), and the
# virtual printer's font, found through fontconfig at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# lp for the printer ports that print through CUPS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
include(CPack)
