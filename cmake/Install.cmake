# The install step (`cmake --install build [--prefix <folder>]`) and, through Packaging.cmake, the
# Debian package made from the same rules. Under <prefix>:
#   lib/vst3/Tamberlo.vst3, lib/lv2/Tamberlo.lv2   the plugin bundles, each with its web-view helper
#   lib/tamberlo/Tamberlo, lib/tamberlo/tamberlo-webview
#                                                  the standalone app beside its web-view helper
#   bin/tamberlo                                   starts it by its absolute path (where the program
#                                                  looks for the helper), passing the arguments on
#   share/applications/tamberlo.desktop, share/icons/hicolor/*/apps/tamberlo.{png,svg},
#   share/man/man1/tamberlo.1.gz, share/doc/tamberlo/{copyright,changelog.gz}
# The install manifest (build/install_manifest.txt) lists every file; `cmake --build build
# --target uninstall` removes them again, and the folders of ours they leave empty.

# Hosts look for a user's plugins in ~/.vst3 and ~/.lv2, not under ~/.local/lib: for such an
# install, set these to absolute folders. Relative values are taken under the prefix.
set(TAMBERLO_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle is installed (under the prefix when relative)")
set(TAMBERLO_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle is installed (under the prefix when relative)")

set(TAMBERLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TAMBERLO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(TAMBERLO_ARTEFACTS_DIR ${PROJECT_BINARY_DIR}/native/Tamberlo_artefacts/$<CONFIG>)

#==============================================================================
# Made at build time: the icons (rendered from the product's logo with Debian's rsvg-convert,
# librsvg2-bin), the copyright file with the fonts' licence text, the man page and changelog
# compressed as Debian keeps them.
find_program(TAMBERLO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TAMBERLO_GZIP gzip REQUIRED)
set(TAMBERLO_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(icon_svg ${TAMBERLO_PACKAGING_OUT}/icons/tamberlo.svg)
add_custom_command(OUTPUT ${icon_svg}
  COMMAND ${CMAKE_COMMAND} -DLOGO=${PROJECT_SOURCE_DIR}/page/assets/logo.svg -DOUT=${icon_svg}
          -P ${TAMBERLO_PACKAGING_DIR}/icon.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/page/assets/logo.svg ${TAMBERLO_PACKAGING_DIR}/icon.cmake
  COMMENT "Making the application icon from the logo"
  VERBATIM)
set(packaging_outputs ${icon_svg})
foreach(size IN LISTS TAMBERLO_ICON_SIZES)
  set(png ${TAMBERLO_PACKAGING_OUT}/icons/tamberlo-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${TAMBERLO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND packaging_outputs ${png})
endforeach()

set(copyright_out ${TAMBERLO_PACKAGING_OUT}/copyright)
add_custom_command(OUTPUT ${copyright_out}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${TAMBERLO_PACKAGING_DIR}/copyright
          -DOFL=${PROJECT_SOURCE_DIR}/page/assets/fonts/OFL.txt -DOUT=${copyright_out}
          -P ${TAMBERLO_PACKAGING_DIR}/copyright.cmake
  DEPENDS ${TAMBERLO_PACKAGING_DIR}/copyright ${TAMBERLO_PACKAGING_DIR}/copyright.cmake
          ${PROJECT_SOURCE_DIR}/page/assets/fonts/OFL.txt
  VERBATIM)
list(APPEND packaging_outputs ${copyright_out})

# The package's changelog (Debian's format: the package's version, its maintainer, the date of
# the last commit), made when the build is configured.
set(TAMBERLO_PACKAGE_MAINTAINER "Sablewick <packages@sablewick.example>" CACHE STRING
    "The Debian package's maintainer, \"Name <address>\"")
execute_process(COMMAND git log -1 --format=%cD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE TAMBERLO_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TAMBERLO_CHANGELOG_DATE)
  string(TIMESTAMP TAMBERLO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${TAMBERLO_PACKAGING_DIR}/changelog.in ${TAMBERLO_PACKAGING_OUT}/changelog @ONLY)

# gzip -9n: no name or time stamp inside, so the same input gives the same bytes.
foreach(source IN ITEMS ${TAMBERLO_PACKAGING_DIR}/tamberlo.1 ${TAMBERLO_PACKAGING_OUT}/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${TAMBERLO_PACKAGING_OUT}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAMBERLO_PACKAGING_OUT}/gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TAMBERLO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND packaging_outputs ${copy}.gz)
endforeach()

add_custom_target(tamberlo_packaging_files ALL DEPENDS ${packaging_outputs})

#==============================================================================
# The rules.
install(DIRECTORY ${TAMBERLO_ARTEFACTS_DIR}/VST3/Tamberlo.vst3 DESTINATION ${TAMBERLO_VST3_INSTALL_DIR}
        USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${TAMBERLO_ARTEFACTS_DIR}/LV2/Tamberlo.lv2 DESTINATION ${TAMBERLO_LV2_INSTALL_DIR}
        USE_SOURCE_PERMISSIONS)
# The bundles' binaries are copied as files, so `--strip` (and CPack's CPACK_STRIP_FILES) does not
# reach them by itself: stripped here, as install(TARGETS) strips the standalone app.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary IN ITEMS \"${TAMBERLO_VST3_INSTALL_DIR}/Tamberlo.vst3/Contents/x86_64-linux/Tamberlo.so\"
                            \"${TAMBERLO_VST3_INSTALL_DIR}/Tamberlo.vst3/Contents/x86_64-linux/tamberlo-webview\"
                            \"${TAMBERLO_LV2_INSTALL_DIR}/Tamberlo.lv2/libTamberlo.so\"
                            \"${TAMBERLO_LV2_INSTALL_DIR}/Tamberlo.lv2/tamberlo-webview\")
      if(NOT IS_ABSOLUTE \"\${binary}\")
        set(binary \"\${CMAKE_INSTALL_PREFIX}/\${binary}\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${binary}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(TARGETS Tamberlo_Standalone tamberlo_webview_helper RUNTIME DESTINATION lib/tamberlo)
install(PROGRAMS ${TAMBERLO_PACKAGING_DIR}/tamberlo.sh DESTINATION bin RENAME tamberlo)

install(FILES ${TAMBERLO_PACKAGING_DIR}/tamberlo.desktop DESTINATION share/applications)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size IN LISTS TAMBERLO_ICON_SIZES)
  install(FILES ${TAMBERLO_PACKAGING_OUT}/icons/tamberlo-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tamberlo.png)
endforeach()
install(FILES ${TAMBERLO_PACKAGING_OUT}/gz/tamberlo.1.gz DESTINATION share/man/man1)
install(FILES ${copyright_out} ${TAMBERLO_PACKAGING_OUT}/gz/changelog.gz DESTINATION share/doc/tamberlo)

# Removes what the manifest lists, then the folders of ours left empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${TAMBERLO_PACKAGING_DIR}/uninstall.cmake
  COMMENT "Removing the installed files listed in install_manifest.txt"
  VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
