# Vector images (QtSvg) and the application's own images, compiled in under their asset paths
# (":/assets/svg/...").
target_link_libraries(App PRIVATE Qt6::Svg)
# The network-image cache keeps its index in SQLite through QtSql.
target_link_libraries(App PRIVATE Qt6::Sql)

file(GLOB_RECURSE OV_APP_IMAGES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/orvane/assets/*.svg ${PROJECT_SOURCE_DIR}/orvane/assets/*.png)
qt_add_resources(App ov_images PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/orvane FILES ${OV_APP_IMAGES})
# QR codes of sign-in links are drawn from libqrencode's module matrix.
pkg_check_modules(OV_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(App PRIVATE PkgConfig::OV_QRENCODE)
