# The score board's package, zirks-board_<version>_<arch>.deb, beside the game's: the
# program, its manual page, its systemd service and the service's settings.
#
# Its files are the install component "board", left out of a plain `cmake --install` and
# of the game's package (EXCLUDE_FROM_ALL). A CPack configuration of its own,
# CPackBoardConfig.cmake, packs that component alone:
#   cpack --config build/release/CPackBoardConfig.cmake

install(TARGETS zirks-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board
        EXCLUDE_FROM_ALL)

configure_file(${ZIRKS_DATA_DIR}/zirks-board.1 ${PROJECT_BINARY_DIR}/man/zirks-board.1 @ONLY)
set(board_man ${PROJECT_BINARY_DIR}/man/zirks-board.1.gz)
add_custom_command(OUTPUT ${board_man}
                   COMMAND ${ZIRKS_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/man/zirks-board.1
                   DEPENDS ${PROJECT_BINARY_DIR}/man/zirks-board.1
                   COMMENT "Compressing the manual page zirks-board.1")
# The game's changelog, each entry under the board's package name: Debian reads the name
# of a native package's changelog from its entries.
file(READ ${ZIRKS_DATA_DIR}/changelog changelog_text)
string(REGEX REPLACE "(^|\n)zirks \\(" "\\1zirks-board (" changelog_text "${changelog_text}")
file(WRITE ${PROJECT_BINARY_DIR}/doc/board/changelog "${changelog_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZIRKS_DATA_DIR}/changelog)
set(board_changelog ${PROJECT_BINARY_DIR}/doc/board/changelog.gz)
add_custom_command(OUTPUT ${board_changelog}
                   COMMAND ${ZIRKS_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/doc/board/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/doc/board/changelog
                   COMMENT "Compressing the board's changelog")
add_custom_target(zirks_board_docs ALL DEPENDS ${board_man} ${board_changelog})

install(FILES ${board_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board
        EXCLUDE_FROM_ALL)
install(FILES ${board_changelog} ${ZIRKS_DATA_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirks-board COMPONENT board EXCLUDE_FROM_ALL)
# Debian's systemd looks for a package's units in /usr/lib/systemd/system, and the
# settings are in /etc whatever the prefix (CPack's staging prefix is /usr).
install(FILES ${ZIRKS_DATA_DIR}/zirks-board.service DESTINATION lib/systemd/system
        COMPONENT board EXCLUDE_FROM_ALL)
install(FILES ${ZIRKS_DATA_DIR}/zirks-board.conf DESTINATION /etc/zirks-board COMPONENT board
        EXCLUDE_FROM_ALL)

# The settings are a conffile: dpkg keeps an administrator's changes over an upgrade.
file(WRITE ${PROJECT_BINARY_DIR}/board-package/conffiles "/etc/zirks-board/zirks-board.conf\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackBoardConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackBoardConfig.cmake @ONLY)
