# ---- installing the game ---------------------------------------------------------------------------
# `cmake --install BUILD [--prefix P]` lays the game out the usual way:
#   P/bin/cadencerun                                  the binary
#   P/lib/cadencerun/cadencerun-{desktop,import}.so   its modules (found from the binary's folder)
#   P/share/cadencerun/{assets,cdn}                   the shipped content (likewise)
#   P/share/applications/cadencerun.desktop           the menu entry, with its icon in share/icons/hicolor
#   P/share/man/man6/cadencerun.6.gz                  the manual page, written by the binary itself
#   P/share/doc/cadencerun/{README.md,LICENSE}
# The binary looks for lib/cadencerun and share/cadencerun beside the folder it is in (src/app/Modules.h),
# so the whole tree can be moved, and a package may put the binary in games/ instead of bin/.
include(GNUInstallDirs)
# Installing copies what is built and builds nothing (cpack would otherwise build every test and
# benchmark first); scripts/package.sh builds the binary, its modules and the manual page.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS cadencerun RUNTIME DESTINATION bin)
install(TARGETS cadencerun-desktop cadencerun-import LIBRARY DESTINATION lib/cadencerun)
install(DIRECTORY assets cdn DESTINATION share/cadencerun)
install(FILES README.md LICENSE DESTINATION share/doc/cadencerun)
install(FILES packaging/cadencerun.desktop DESTINATION share/applications)
# The icon at each size, rendered by the game's interface renderer from its sprite sheet
# (scripts/make-icon.sh).
file(GLOB CADENCE_ICON_SIZES LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/packaging/icons
  ${CMAKE_SOURCE_DIR}/packaging/icons/*x*)
foreach(size ${CADENCE_ICON_SIZES})
  install(FILES packaging/icons/${size}/cadencerun.png DESTINATION share/icons/hicolor/${size}/apps)
endforeach()

# The manual page comes out of the binary's own option table (cadencerun --man-page), so it and --help
# cannot disagree.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/cadencerun.6.gz
  COMMAND $<TARGET_FILE:cadencerun> --man-page > ${CMAKE_BINARY_DIR}/cadencerun.6
  COMMAND gzip -9n -f ${CMAKE_BINARY_DIR}/cadencerun.6
  DEPENDS cadencerun VERBATIM)
add_custom_target(cadence_man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/cadencerun.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/cadencerun.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# ---- the Debian package (scripts/package.sh; cpack in a build folder) -------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cadencerun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runner set to music")
set(CPACK_PACKAGE_DESCRIPTION "Pick a song: an obstacle course is laid on its note times, and your
runner crosses it while the song plays, reaching every obstacle exactly on
its beat. Steer sideways into the rewards; they refill the stamina that
jumps, climbs, slides and swings spend. Finish a course for up to three
stars and coins, which unlock more songs. Songs of your own can be made
into levels.")
set(CPACK_PACKAGE_CONTACT "Cadence Run developers <cadencerun@users.noreply.github.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links are found by dpkg-shlibdeps; libcurl (opened at the first download), OpenGL
# (resolved by libepoxy when a window opens) and the interface's font are taken at run time, so they
# are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, fonts-dejavu-core, libgl1")
set(CPACK_STRIP_FILES ON)
# Debian's places for a game: the binary in /usr/games, the licence as the package's copyright file,
# and a changelog (cmake/DebianLayout.cmake, run on the staged tree before it is packed).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianLayout.cmake)
include(CPack)

# The icon's renderer (scripts/make-icon.sh): the interface renderer drawing one sprite of the sheet.
add_executable(cadencerun-render-icon tools/icon/render_icon.cpp)
target_link_libraries(cadencerun-render-icon PRIVATE cadence_gfx)
