# The archives of the application's data folder, built from the files under host/resources/.
set(_res_src ${CMAKE_CURRENT_SOURCE_DIR}/resources)
foreach(archive ruleset ui)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_res_src}/${archive}/*)
  add_custom_command(
    OUTPUT ${OV_RESOURCE_DIR}/${archive}.zip
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${OV_RESOURCE_DIR}/${archive}.zip -DITEMS=${archive}
            -P ${PROJECT_SOURCE_DIR}/cmake/ov_make_zip.cmake
    WORKING_DIRECTORY ${_res_src}
    DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/ov_make_zip.cmake
    COMMENT "Packing ${archive}.zip"
    VERBATIM)
  list(APPEND _res_outputs ${OV_RESOURCE_DIR}/${archive}.zip)
endforeach()
add_custom_target(host_resources ALL DEPENDS ${_res_outputs})
