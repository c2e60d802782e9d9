# Installing and packaging. `cmake --install` lays the game out under the prefix: bin/cragline3d,
# bin/nimbrel-kit, share/cragline3d/ (the game's data folder, where optional glTF assets go in
# FabAssets/), and the desktop entry, icon and metainfo. `cmake --build --preset default --target
# package` (or scripts/package) makes a Debian package of the same files with CPack.
include(GNUInstallDirs)
# Both link only system libraries: no run-time search path at all. (A search path padded for a
# later rewrite holds empty entries, which the loader reads as the current folder.)
set_target_properties(cragline3d nimbrel-kit PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
install(TARGETS cragline3d nimbrel-kit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The game finds its data at ../share/cragline3d beside its executable.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/cragline3d/FabAssets)
if(EXISTS ${PROJECT_SOURCE_DIR}/FabAssets)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/FabAssets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cragline3d/FabAssets
          FILES_MATCHING PATTERN "*.glb")
endif()
add_subdirectory(${PROJECT_SOURCE_DIR}/Cragline3D/desktop ${PROJECT_BINARY_DIR}/Cragline3D/desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cragline3d)
set(CPACK_PACKAGE_VENDOR "Nimbrel")
set(CPACK_PACKAGE_CONTACT "Cragline 3D developers <cragline3d@nimbrel.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Roped four-player co-op climb and haul")
set(CPACK_PACKAGE_DESCRIPTION
    "Cragline 3D is a roped, four-player co-operative climb and haul on a 3,840 m summit pitch, \
with simulated ropes, a shared fragile crate and rockfall. The package also holds nimbrel-kit, \
the command-line tool of the kit the game is built on.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY cragline3d)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://hub.nimbrel.dev/app/cragline3d)
# The shared libraries the programs link are found by dpkg-shlibdeps (dpkg-dev); what is loaded
# at run time instead (Qt's QML modules and platform plugins, GStreamer elements, fonts, the
# speech model and voice) is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-quick3d, \
qml6-module-quick3d-assetutils, qt6-quick3d-assetimporters-plugin, qt6-speech-flite-plugin, \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, fonts-inter, \
fonts-quicksand, fonts-dejavu-core, fonts-materialdesignicons-webfont, pocketsphinx-en-us")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio, libgl1-mesa-dri")
include(CPack)
