# The Debian package, made by CPack from the install rules (cmake/Install.cmake) with the prefix
# /usr: `cpack -G DEB --config build/CPackConfig.cmake` or scripts/package.sh, which also checks
# it with lintian and installs and removes it in a fresh Debian root.

set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Sablewick)
set(CPACK_PACKAGE_CONTACT "${TAMBERLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drum-fill maker: VST3 and LV2 plugin and standalone app")
# The extended description: lines under 80 characters, "." for an empty line (Debian's control
# file format).
set(CPACK_PACKAGE_DESCRIPTION
    "Tamberlo makes drum fills from a producer's own loop. Drop a drum loop on
it: it settles the loop's tempo, finds the hits of one bar, sorts them into
low, mid and high voices and builds ninety fills cut from the loop's own hits.
Each fill is auditioned as a two-bar phrase in sync with the host and exported
as a WAV file or as a standard MIDI file on a drum map.
.
This package holds the VST3 and LV2 plugins and the standalone app with its
desktop entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The build folder itself is the only project CPack installs (no source tarball rules).
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://sablewick.example/tamberlo")
# Run-time libraries as dpkg-shlibdeps finds them from the binaries. The program loads libjack
# at run time only when a JACK server is there (no link), hence a suggestion.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
