# Vector images (QtSvg) and the application's own images, compiled in under their asset paths
# (":/assets/svg/...").
target_link_libraries(App PRIVATE Qt6::Svg)
# The network-image cache keeps its index in SQLite through QtSql.
target_link_libraries(App PRIVATE Qt6::Sql)

file(GLOB_RECURSE OV_APP_IMAGES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/orvane/assets/*.svg ${PROJECT_SOURCE_DIR}/orvane/assets/*.png)
qt_add_resources(App ov_images PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/orvane FILES ${OV_APP_IMAGES})

# Country flags from the pinned flag set (scripts/setup installs it), compiled in as
# "assets/country_flag/<CODE>.svg". Without the set, flags come from the service's web address.
set(_ov_flag_source ${PROJECT_SOURCE_DIR}/node_modules/flag-icons/flags/1x1)
if(EXISTS ${_ov_flag_source})
  file(GLOB _ov_flag_files CONFIGURE_DEPENDS ${_ov_flag_source}/*.svg)
  set(_ov_flag_base ${CMAKE_BINARY_DIR}/flag_assets)
  set(_ov_flags)
  foreach(_ov_flag ${_ov_flag_files})
    get_filename_component(_ov_code ${_ov_flag} NAME_WE)
    string(TOUPPER ${_ov_code} _ov_code)
    # Two-letter codes only: the set's regional flags (es-ct, gb-eng …) name no country.
    if(_ov_code MATCHES "^[A-Z][A-Z]$")
      configure_file(${_ov_flag} ${_ov_flag_base}/assets/country_flag/${_ov_code}.svg COPYONLY)
      list(APPEND _ov_flags ${_ov_flag_base}/assets/country_flag/${_ov_code}.svg)
    endif()
  endforeach()
  qt_add_resources(App ov_country_flags PREFIX "/" BASE ${_ov_flag_base} FILES ${_ov_flags})
else()
  message(STATUS "Country flags not installed (run scripts/setup): flags load from the web")
endif()
# QR codes of sign-in links are drawn from libqrencode's module matrix.
pkg_check_modules(OV_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(App PRIVATE PkgConfig::OV_QRENCODE)
