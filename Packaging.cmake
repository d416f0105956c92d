# Install rules and the Debian package (CPack). The same rules install into
# /usr for the package and into ~/.local for ./run.sh.

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${PROJECT_SOURCE_DIR}/resources/packaging)

install(TARGETS vorozo RUNTIME DESTINATION bin)

# The desktop entry runs the program where it was installed, so that a copy
# in ~/.local/bin starts from the menu whether or not that is on the PATH.
# The prefix is known only at install time (cpack installs into /usr).
set(staged_entry ${PROJECT_BINARY_DIR}/install-staging/org.vorozo.Vorozo.desktop)
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/resources/org.vorozo.Vorozo.desktop\" entry)
  string(REPLACE \"\\nExec=vorozo\\n\" \"\\nExec=\${CMAKE_INSTALL_PREFIX}/bin/vorozo\\n\" entry \"\${entry}\")
  file(WRITE \"${staged_entry}\" \"\${entry}\")
  file(INSTALL \"${staged_entry}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

foreach(size 16 22 24 32 48 64 128 256)
  install(FILES resources/icons/hicolor/${size}x${size}/org.vorozo.Vorozo.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES resources/icons/src/vorozo.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME org.vorozo.Vorozo.svg)
install(FILES resources/org.vorozo.Vorozo.metainfo.xml DESTINATION share/metainfo)
install(FILES ${packaging}/vorozo.bash DESTINATION share/bash-completion/completions RENAME vorozo)

# The manual page and the changelog compressed as Debian wants them: at the
# highest level and without a time stamp, so that the package is the same
# from one build to the next.
set(compressed "")
foreach(file vorozo.1 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${packaging}/${file} ${PROJECT_BINARY_DIR}/${file}.gz
    DEPENDS ${packaging}/${file} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(vorozo_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/vorozo.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${packaging}/copyright DESTINATION share/doc/vorozo)

# The Debian package: `tools/package.sh`, or `cmake --build build --target package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorozo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vorozo developers")
set(CPACK_PACKAGE_CONTACT "Vorozo developers <vorozo@vorozo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paste prepared texts from a popup menu at the pointer")
# CPack puts the summary above this and wraps it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vorozo runs in the background of an X11 session. Double-tap a modifier key
in any application and it pops up, at the pointer, a menu of prepared texts
for that application; one choice pastes the text, opens a file, or runs a
PHP or shell snippet and pastes what it prints.

The menus are XML property lists in a folder of the user's, one per
application plus common ones, recently pasted texts and the clipboard
history. The vorozo command adds, lists, imports and exports entries.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# php runs the PHP snippets; without it the rest works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS php-cli)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
