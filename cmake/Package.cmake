# Installed layout and the Debian packages (CPack, DEB generator; ./scripts/package).
#   rovlane:          /usr/lib/rovlane/{Rovlane,Update}, /usr/bin/rovlane -> ../lib/rovlane/Rovlane,
#                     the desktop entry, the icon (SVG and 48x48 PNG) and the man page
#   rovlane-fleetsim: /usr/bin/fleetsim and its man page
# Each has /usr/share/doc/<package>/copyright (machine-readable) and changelog.gz; lintian finds
# no error or warning in either (tests/package).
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
# rovlane_gzip_doc(<source> <name.gz> <destination> <component>): installs a gzipped copy, made
# without a time stamp so that the same source gives the same package.
function(rovlane_gzip_doc source name destination component)
  add_custom_command(OUTPUT ${_pkg_dir}/${component}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_dir}/${component}
    COMMAND sh -c "${GZIP_PROGRAM} -9nc \"$0\" > \"$1\"" ${source} ${_pkg_dir}/${component}/${name}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${component}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${_pkg_dir}/${component}/${name})
  install(FILES ${_pkg_dir}/${component}/${name} DESTINATION ${destination} COMPONENT ${component})
endfunction()

set(_res ${PROJECT_SOURCE_DIR}/resources/package)
rovlane_gzip_doc(${_res}/rovlane.1 rovlane.1.gz ${CMAKE_INSTALL_MANDIR}/man1 client)
rovlane_gzip_doc(${PROJECT_SOURCE_DIR}/tools/fleetsim/fleetsim.1 fleetsim.1.gz
                 ${CMAKE_INSTALL_MANDIR}/man1 fleetsim)

# Desktops that want a bitmap get one drawn from the SVG (tools/iconraster).
add_custom_command(OUTPUT ${_pkg_dir}/rovlane.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    $<TARGET_FILE:iconraster> ${_res}/rovlane.svg 48 ${_pkg_dir}/rovlane.png
  DEPENDS iconraster ${_res}/rovlane.svg
  VERBATIM)
add_custom_target(package_icon ALL DEPENDS ${_pkg_dir}/rovlane.png)
install(FILES ${_pkg_dir}/rovlane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT client)

# The package version ends in the client's version number, so apt sees each new one as newer.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/updatecheck.h _client_version_line
     REGEX "constexpr int ClientVersion = [0-9]+;")
string(REGEX REPLACE ".*ClientVersion = ([0-9]+).*" "\\1" _client_version "${_client_version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rovlane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.${_client_version})
set(CPACK_PACKAGE_VENDOR Rovlane)
# Whoever builds the packages for their company names themselves here; the default is a
# placeholder under the reserved domain .invalid, which no mail reaches.
set(ROVLANE_PACKAGE_MAINTAINER "Rovlane maintainers <maintainers@rovlane.invalid>"
    CACHE STRING "Maintainer field of the Debian packages: name <address>")
set(CPACK_PACKAGE_CONTACT "${ROVLANE_PACKAGE_MAINTAINER}")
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
# Lines of the long description stay under lintian's 80 columns.
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "Dispatch client of a vehicle-tracking service
Rovlane (北斗车辆监控管理信息系统) shows the vehicles of a tracking
service in a list and on maps, raises their alarms, sends them commands
and queries their history. Installed from this package it keeps its
files per user under the XDG data home (~/.local/share/rovlane) and is
updated by the package manager.")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the web engine's helper process, the
# SVG image and icon plugins, the media player's GStreamer elements, xdg-open (through which Qt
# opens the files, pictures and links the operator asks for), and fonts for the texts.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "gstreamer1.0-libav")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "rovlane-fleetsim")

set(CPACK_DEBIAN_FLEETSIM_PACKAGE_NAME rovlane-fleetsim)
set(CPACK_DEBIAN_FLEETSIM_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FLEETSIM_DESCRIPTION "Simulator of a vehicle-tracking service for Rovlane
fleetsim serves the monitoring and query services of a tracking service
with a moving demo fleet kept in SQLite, for trying the Rovlane client,
training and tests.")
set(CPACK_DEBIAN_FLEETSIM_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")

# The copyright files and a Debian changelog for this version.
# Dated at configure time, or by SOURCE_DATE_EPOCH when set (reproducible builds).
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(_pkg IN ITEMS rovlane:client rovlane-fleetsim:fleetsim)
  string(REPLACE ":" ";" _pair ${_pkg})
  list(GET _pair 0 _name)
  list(GET _pair 1 _component)
  install(FILES ${_res}/${_name}.copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_name}
          RENAME copyright COMPONENT ${_component})
  configure_file(${_res}/changelog.in ${_pkg_dir}/${_name}.changelog @ONLY)
  rovlane_gzip_doc(${_pkg_dir}/${_name}.changelog changelog.gz
                   ${CMAKE_INSTALL_DATADIR}/doc/${_name} ${_component})
endforeach()

include(CPack)
