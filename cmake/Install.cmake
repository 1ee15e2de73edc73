# What `cmake --install` puts where, and the .deb package.
#
# The programs go to games/ (src/app/window and src/app/sim install them); around them a player's desktop wants a
# launcher, icons, the manual pages, what software centres list, and the documents.

set(ZIRKS_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
# The launcher and the AppStream metadata share the game's id, which names both files.
set(ZIRKS_APP_ID org.example.zirks)

install(FILES ${ZIRKS_DATA_DIR}/${ZIRKS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${ZIRKS_DATA_DIR}/${ZIRKS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

foreach(size ${ZIRKS_ICON_SIZES})
  install(FILES ${ZIRKS_ICON_DIR}/${size}x${size}/apps/zirks.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages carry the version and are shipped compressed, as Debian does, and so is the
# changelog; gzip -n keeps the package the same from one build to the next.
find_program(ZIRKS_GZIP gzip REQUIRED)
set(man_pages)
foreach(page zirks.6 zirks-sim.6)
  configure_file(${ZIRKS_DATA_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
                     COMMAND ${ZIRKS_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/man/${page}
                     DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
                     COMMENT "Compressing the manual page ${page}")
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
# A package whose version has no Debian revision is native: Debian wants its changelog,
# in the Debian format, as doc/zirks/changelog.gz.
configure_file(${ZIRKS_DATA_DIR}/changelog ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${ZIRKS_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/doc/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(zirks_docs ALL DEPENDS ${man_pages} ${changelog})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirks)
# The licence, in Debian's machine-readable copyright format.
install(FILES ${ZIRKS_DATA_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirks)

# The README with the picture it shows, where its link finds it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirks)
install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirks/docs)

# The .deb: `cpack` in the build directory writes zirks_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirks)
set(CPACK_PACKAGE_VENDOR "The Zirks developers")
set(CPACK_PACKAGE_CONTACT "The Zirks developers <zirks@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-capsule puzzle game")
# The Debian long description; CPack puts the summary above it and indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
    "Steer two-coloured capsules into a bottle of 8 by 20 cells; four of a
colour in a row or a column vanish. Clear every zirk to finish the level;
there are 32 levels, each with more zirks and a faster fall.

The package also holds zirks-sim, which plays the same game from a key
script on a virtual clock, without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the Debian packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

include(${CMAKE_CURRENT_LIST_DIR}/BoardInstall.cmake)
