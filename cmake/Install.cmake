# `cmake --install` and the packages (cpack).
#
# Linux: the installed layout the program's folder rule looks for, relative to
# the program file, so a package extracted under any prefix works:
#   bin/korvatune, bin/korvatune-cli
#   share/korvatune/{data,images,license,lang}   read, never written
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1
# The folder names are fixed (not GNUInstallDirs' variables): the program
# finds its data as ../share/korvatune beside bin/.
# Windows: one portable folder, the executables with data/, images/, license/
# and lang/ beside them, as in the build tree; cpack zips it.
if(WIN32)
  set(KT_INSTALL_BIN .)
  set(KT_INSTALL_SHARE .)
else()
  set(KT_INSTALL_BIN bin)
  set(KT_INSTALL_SHARE share/korvatune)
endif()
set(KT_APP_ID org.korvatune.Korvatune)
set(KT_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)

if(TARGET korvatune-cli)
  install(TARGETS korvatune-cli RUNTIME DESTINATION ${KT_INSTALL_BIN})
endif()
if(TARGET korvatune)
  install(TARGETS korvatune RUNTIME DESTINATION ${KT_INSTALL_BIN})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/ DESTINATION ${KT_INSTALL_SHARE})
if(KT_HAVE_TRANSLATIONS)
  install(DIRECTORY ${KT_LANG_BUILD_DIR}/ DESTINATION ${KT_INSTALL_SHARE}/lang FILES_MATCHING PATTERN "*.qm")
endif()

if(NOT WIN32)
  find_program(KT_GZIP gzip)
  # A manual page, gzipped as Debian keeps them when gzip is there.
  function(kt_install_man page)
    if(KT_GZIP)
      get_filename_component(name ${page} NAME)
      set(gz ${KT_PACKAGING_BUILD_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KT_PACKAGING_BUILD_DIR}/man
        COMMAND ${KT_GZIP} -9nc ${page} > ${gz}
        DEPENDS ${page})
      add_custom_target(kt_man_${name} ALL DEPENDS ${gz})
      install(FILES ${gz} DESTINATION share/man/man1)
    else()
      install(FILES ${page} DESTINATION share/man/man1)
    endif()
  endfunction()

  # korvatune-cli's page is made from its own --help texts at build time, so
  # it never drifts from the program. A cross build cannot run the program.
  if(TARGET korvatune-cli AND NOT CMAKE_CROSSCOMPILING)
    set(cli_page ${KT_PACKAGING_BUILD_DIR}/korvatune-cli.1)
    add_custom_command(OUTPUT ${cli_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KT_PACKAGING_BUILD_DIR}
      COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/cli-manpage.sh $<TARGET_FILE:korvatune-cli> ${cli_page}
      DEPENDS korvatune-cli ${PROJECT_SOURCE_DIR}/packaging/cli-manpage.sh
      VERBATIM)
    add_custom_target(kt_cli_manpage ALL DEPENDS ${cli_page})
    kt_install_man(${cli_page})
  endif()

  if(TARGET korvatune)
    kt_install_man(${PROJECT_SOURCE_DIR}/packaging/korvatune.1)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KT_APP_ID}.desktop DESTINATION share/applications)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${KT_APP_ID}.metainfo.xml
                   ${KT_PACKAGING_BUILD_DIR}/${KT_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${KT_PACKAGING_BUILD_DIR}/${KT_APP_ID}.metainfo.xml DESTINATION share/metainfo)

    # The menu icon at the hicolor theme's usual sizes, scaled from the
    # program's own picture of a drive.
    find_package(Qt6 REQUIRED COMPONENTS Gui)
    add_executable(kt_make_icons ${PROJECT_SOURCE_DIR}/packaging/MakeIcons.cpp)
    target_link_libraries(kt_make_icons PRIVATE Qt6::Gui)
    set(icons ${KT_PACKAGING_BUILD_DIR}/icons)
    set(sizes 16 22 24 32 48 64 128 256)
    set(icon_files)
    foreach(s ${sizes})
      list(APPEND icon_files ${icons}/${s}x${s}/apps/korvatune.png)
    endforeach()
    add_custom_command(OUTPUT ${icon_files}
      COMMAND kt_make_icons ${PROJECT_SOURCE_DIR}/runtime/images/def.png ${icons} korvatune ${sizes}
      DEPENDS kt_make_icons ${PROJECT_SOURCE_DIR}/runtime/images/def.png
      VERBATIM)
    add_custom_target(kt_icons ALL DEPENDS ${icon_files})
    install(DIRECTORY ${icons}/ DESTINATION share/icons/hicolor)
  endif()

  # Debian wants the licence as the package's copyright file.
  install(FILES ${PROJECT_SOURCE_DIR}/runtime/license/license.txt
          DESTINATION share/doc/korvatune RENAME copyright)
endif()

# ---------------------------------------------------------------- packages
set(CPACK_PACKAGE_NAME korvatune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvatune developers")
set(CPACK_PACKAGE_CONTACT "Korvatune developers <dev@korvatune.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service tool for Modbus RTU motor drives")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/runtime/license/license.txt)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvatune-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description; cpack puts the summary line above it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Finds the motor drives on one serial line, keeps them as a project and
shows and changes their parameters live: parameter files, work lists,
an oscilloscope, motor set-up and scripts. korvatune-cli offers the same
core from a terminal and serves a simulated drive.")
  # The libraries the executables link (Qt 6, zlib, the C and C++ run-times)
  # as dpkg-shlibdeps finds them: run-time packages only. Qt loads its
  # platform plugins at run time, which no linker dependency shows.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET korvatune)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
  endif()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
