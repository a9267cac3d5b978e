# Installed layout and the Debian packages (CPack, DEB generator; ./scripts/package).
#   rovlane:          /usr/lib/rovlane/{Rovlane,Update}, /usr/bin/rovlane -> ../lib/rovlane/Rovlane,
#                     the desktop entry and the icon
#   rovlane-fleetsim: /usr/bin/fleetsim and its man page
# An executable under /usr keeps its files per user (programFolder()) and leaves updating to
# the package manager.
include(GNUInstallDirs)

set(_pkg_dir ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${_pkg_dir})
file(CREATE_LINK ../lib/rovlane/Rovlane ${_pkg_dir}/rovlane SYMBOLIC)

install(TARGETS Rovlane Update RUNTIME DESTINATION lib/rovlane COMPONENT client)
install(PROGRAMS ${_pkg_dir}/rovlane DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/rovlane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/rovlane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT client)

install(TARGETS fleetsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT fleetsim)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${_pkg_dir}/fleetsim.1.gz
  COMMAND sh -c "${GZIP_PROGRAM} -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/tools/fleetsim/fleetsim.1
    ${_pkg_dir}/fleetsim.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/fleetsim/fleetsim.1
  VERBATIM)
add_custom_target(fleetsim_manpage ALL DEPENDS ${_pkg_dir}/fleetsim.1.gz)
install(FILES ${_pkg_dir}/fleetsim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT fleetsim)

# The package version ends in the client's version number, so apt sees each new one as newer.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/updatecheck.h _client_version_line
     REGEX "constexpr int ClientVersion = [0-9]+;")
string(REGEX REPLACE ".*ClientVersion = ([0-9]+).*" "\\1" _client_version "${_client_version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rovlane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.${_client_version})
set(CPACK_PACKAGE_VENDOR Rovlane)
set(CPACK_PACKAGE_CONTACT "Rovlane maintainers <rovlane@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL client fleetsim)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME rovlane)
# The first line of a description is the package's summary.
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "Dispatch client of a vehicle-tracking service
Rovlane (北斗车辆监控管理信息系统) shows the vehicles of a tracking service in a list and on
maps, raises their alarms, sends them commands and queries their history. Installed from
this package it keeps its files per user under the XDG data home (~/.local/share/rovlane)
and is updated by the package manager.")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the web engine's helper process, the
# SVG image and icon plugins, the media player's GStreamer elements, and fonts for the texts.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "gstreamer1.0-libav")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "rovlane-fleetsim")

set(CPACK_DEBIAN_FLEETSIM_PACKAGE_NAME rovlane-fleetsim)
set(CPACK_DEBIAN_FLEETSIM_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FLEETSIM_DESCRIPTION "Simulator of a vehicle-tracking service for Rovlane
fleetsim serves the monitoring and query services of a tracking service with a moving
demo fleet kept in SQLite, for trying the Rovlane client, training and tests.")
set(CPACK_DEBIAN_FLEETSIM_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")

include(CPack)
