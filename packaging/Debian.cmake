# The Debian package: cmake --build <build> --target package makes
# dialtrove_<version>_<arch>.deb with CPack's DEB generator.
#
# CPack installs the project as for "cmake --install" into a staging folder;
# PackageLayout.cmake then moves that installation folder into the Debian
# layout by folder (programs, tools/, help/, every other shipped folder), so
# files and folders that later install rules add come along without being
# listed here. The maintainer scripts in debian/ make the service user and
# the writable folders, update the database on upgrade and run the service.
if(DIALTROVE_LOGIC_ONLY)
  return()
endif()

set(DIALTROVE_PACKAGE_VERSION ${PROJECT_VERSION} CACHE STRING "Version of the Debian package")
set(DIALTROVE_PACKAGE_MAINTAINER "Dialtrove developers <packages@dialtrove.invalid>" CACHE STRING
  "Maintainer of the Debian package (name <address>)")

set(dt_packaging ${CMAKE_CURRENT_LIST_DIR})
set(dt_packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(DT_PACKAGE_VERSION ${DIALTROVE_PACKAGE_VERSION})
set(DT_PACKAGE_MAINTAINER ${DIALTROVE_PACKAGE_MAINTAINER})
set(DT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
configure_file(${dt_packaging}/debian/postinst.in ${dt_packaging_out}/postinst @ONLY)
configure_file(${dt_packaging}/debian/changelog.in ${dt_packaging_out}/changelog @ONLY)
configure_file(${dt_packaging}/PackageLayout.cmake.in ${dt_packaging_out}/PackageLayout.cmake @ONLY)
foreach(script preinst prerm postrm)
  configure_file(${dt_packaging}/debian/${script} ${dt_packaging_out}/${script} COPYONLY)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dialtrove)
set(CPACK_PACKAGE_VERSION ${DIALTROVE_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Dialtrove")
set(CPACK_PACKAGE_CONTACT ${DIALTROVE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call accounting for office telephone exchanges (PBXs)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Dialtrove captures the call-detail stream a PBX prints on a serial port or
over TCP/IP, keeps a raw copy of it, cuts it into calls with a user-written
raw-data format, prices each call with a tariff script and stores it in a
Firebird database. It charges calls against the money limits of extensions
and PIN codes, blocks and unblocks them on the PBX, and gives reports,
export and encrypted archives.

The package runs the headless capture service as the system user
dialtrove; the window program is started from the desktop menu.")
# The installation folder's tree, moved into the Debian layout before packing.
set(CPACK_PACKAGING_INSTALL_PREFIX /dialtrove-tree)
set(CPACK_PRE_BUILD_SCRIPTS ${dt_packaging_out}/PackageLayout.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The embedded engine's plugin, isql-fb (schemlift's SQL tool) and Qt's SVG
# icon engine (the window's icons) are loaded, not linked, so dpkg-shlibdeps
# cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, firebird3.0-server-core, firebird3.0-utils, libqt6svg6")
# The theme the toolbar and menu icons are drawn from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, breeze-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${dt_packaging_out}/preinst ${dt_packaging_out}/postinst ${dt_packaging_out}/prerm ${dt_packaging_out}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
