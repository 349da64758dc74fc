# Run by CPack on the staged tree of the Debian package, after `install` and before packing:
# Debian keeps games in /usr/games, wants the licence as the package's copyright file and a changelog.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT EXISTS "${root}/usr/bin/cadencerun")
  message(FATAL_ERROR "no usr/bin/cadencerun under ${root}")
endif()
file(MAKE_DIRECTORY "${root}/usr/games")
file(RENAME "${root}/usr/bin/cadencerun" "${root}/usr/games/cadencerun")
file(REMOVE_RECURSE "${root}/usr/bin")

set(doc "${root}/usr/share/doc/cadencerun")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")
# SOURCE_DATE_EPOCH, when set, makes the date (and so the package) repeatable.
string(TIMESTAMP when "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "cadencerun (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION} (cadencerun --version names the commit it was built from).

 -- ${CPACK_PACKAGE_CONTACT}  ${when}
")
execute_process(COMMAND gzip -9n "${doc}/changelog" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed")
endif()
