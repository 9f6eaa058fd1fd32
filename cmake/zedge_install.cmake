# Installing the module: public headers, the module and the platform stand-ins as versioned
# shared libraries, the Qt front end of the window layer where it is built, a CMake package
# (zavedge::zavedge) and a pkg-config file. Every installed file is relocatable: the libraries
# find each other through $ORIGIN, the package and the pkg-config file through their own
# location, so an installed tree may be moved or copied as a whole.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEDGE_VERSION 1.0.0)
set(ZEDGE_SOVERSION 1)
set(ZEDGE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zavedge)
set(ZEDGE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zavedge)

# What an application links: the module and the stand-ins whose application interface
# (zav_platform.h) it calls. The window layer is loaded by the module, never called by it.
set(ZEDGE_EXPORTED_LIBRARIES zavedge zav_core zav_imaging zav_calibration zav_mp zav_registry)
set(ZEDGE_RUNTIME_LIBRARIES zav_widgets)

# Include folders given as plain paths are the build tree's; an installed consumer sees the
# installed headers instead.
function(zedge_installed_include_directories target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(mapped)
  if(dirs)
    foreach(dir IN LISTS dirs)
      if(dir MATCHES "^\\$<")
        list(APPEND mapped "${dir}")
      else()
        list(APPEND mapped "$<BUILD_INTERFACE:${dir}>")
      endif()
    endforeach()
  endif()
  list(APPEND mapped "$<INSTALL_INTERFACE:${ZEDGE_INSTALL_INCLUDEDIR}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${mapped}")
endfunction()

foreach(target IN LISTS ZEDGE_EXPORTED_LIBRARIES ZEDGE_RUNTIME_LIBRARIES)
  set_target_properties(${target} PROPERTIES VERSION ${ZEDGE_VERSION} SOVERSION ${ZEDGE_SOVERSION}
                                             INSTALL_RPATH "$ORIGIN")
  zedge_installed_include_directories(${target})
endforeach()
# One target to link: the module brings the stand-ins an application calls.
target_link_libraries(zavedge INTERFACE zav_core zav_imaging zav_calibration zav_mp zav_registry)

install(TARGETS ${ZEDGE_EXPORTED_LIBRARIES} EXPORT zavedgeTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${ZEDGE_RUNTIME_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
# The window layer looks for its front end beside itself, under this one file name.
if(TARGET zav_widgets_qt)
  set_target_properties(zav_widgets_qt PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS zav_widgets_qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
file(GLOB ZEDGE_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${ZEDGE_PUBLIC_HEADERS} DESTINATION ${ZEDGE_INSTALL_INCLUDEDIR})

install(EXPORT zavedgeTargets NAMESPACE zavedge:: DESTINATION ${ZEDGE_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zavedgeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zavedgeConfig.cmake INSTALL_DESTINATION ${ZEDGE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zavedgeConfigVersion.cmake VERSION ${ZEDGE_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zavedgeConfig.cmake ${PROJECT_BINARY_DIR}/zavedgeConfigVersion.cmake
        DESTINATION ${ZEDGE_INSTALL_CMAKEDIR})

# The pkg-config file names its prefix relative to its own folder.
file(RELATIVE_PATH ZEDGE_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZEDGE_PC_TO_PREFIX "${ZEDGE_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zavedge.pc.in ${PROJECT_BINARY_DIR}/zavedge.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zavedge.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
