# Run by cmake --install: the web page, when it was built, goes beside the
# demo disk, with the command tonerip-web and a desktop entry that open it
# there.  They are made here, not at configure time, as --prefix may name
# another place than CMAKE_INSTALL_PREFIX did then.  Expects
# TONERIP_WEB_PAGE, SOURCE_DIR, WORK (a folder to make the files in),
# BINDIR, DATADIR and MANDIR (relative to the prefix) and LAUNCHER (ON
# where the command and the desktop entry belong); DESTDIR is honoured.
if(NOT EXISTS "${TONERIP_WEB_PAGE}")
  message(STATUS "No web page at ${TONERIP_WEB_PAGE}, none installed (the web preset builds it)")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${DATADIR}/tonerip")
file(INSTALL "${TONERIP_WEB_PAGE}" DESTINATION "${share}")
if(NOT LAUNCHER)
  return()
endif()

set(TONERIP_PAGE_PATH "${share}/tonerip-web.html")
set(TONERIP_COMMAND_PATH "${CMAKE_INSTALL_PREFIX}/${BINDIR}/tonerip-web")
configure_file("${SOURCE_DIR}/desktop/tonerip-web.in" "${WORK}/tonerip-web" @ONLY)
configure_file("${SOURCE_DIR}/desktop/tonerip-web.desktop.in" "${WORK}/tonerip-web.desktop" @ONLY)
file(INSTALL "${WORK}/tonerip-web" DESTINATION "${CMAKE_INSTALL_PREFIX}/${BINDIR}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${WORK}/tonerip-web.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATADIR}/applications")
file(INSTALL "${SOURCE_DIR}/man/tonerip-web.1" DESTINATION "${CMAKE_INSTALL_PREFIX}/${MANDIR}/man1")
