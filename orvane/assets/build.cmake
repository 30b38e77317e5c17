# The configuration build's deployment values and assets.
#
# Deployment values of the configuration build. Deployment builds set their own; tests and the
# stand-ins use these defaults.
set(OV_DEFAULT_HANDSHAKE_DOMAIN "pan.baidu.com" CACHE STRING "Handshake domain when the account names none")
set(OV_CONNECTIVITY_CHECK_DOMAIN "connectivitycheck.gstatic.com" CACHE STRING
    "Domain of the public connectivity check, forced through the proxy")
set(OV_CN3_DOMAINS "mgtv.com;hitv.com" CACHE STRING "The two content-delivery domains of the \"cn3\" rules, in order")
set(OV_CHINA_MODE_DNS "223.5.5.5" CACHE STRING "Resolver of the mainland-China mode when the account names none")
set(OV_BTT_PROXY_SERVER "127.0.0.1" CACHE STRING "BitTorrent proxy server when the account names none")
mark_as_advanced(OV_DEFAULT_HANDSHAKE_DOMAIN OV_CONNECTIVITY_CHECK_DOMAIN OV_CN3_DOMAINS OV_CHINA_MODE_DNS
                 OV_BTT_PROXY_SERVER)
foreach(_ov_value OV_DEFAULT_HANDSHAKE_DOMAIN OV_CONNECTIVITY_CHECK_DOMAIN OV_CN3_DOMAINS OV_CHINA_MODE_DNS OV_BTT_PROXY_SERVER)
  if(NOT "${${_ov_value}}" MATCHES "^[A-Za-z0-9.:;-]+$")
    message(FATAL_ERROR "${_ov_value} must be host names or addresses (\";\" between the two cn3 domains)")
  endif()
endforeach()
list(LENGTH OV_CN3_DOMAINS _ov_cn3_count)
if(NOT _ov_cn3_count EQUAL 2)
  message(FATAL_ERROR "OV_CN3_DOMAINS must name two domains")
endif()
list(GET OV_CN3_DOMAINS 0 _ov_cn3_first)
list(GET OV_CN3_DOMAINS 1 _ov_cn3_second)
set_source_files_properties(${PROJECT_SOURCE_DIR}/orvane/ovsingbox/singbox_build_settings.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_DEFAULT_HANDSHAKE_DOMAIN=\"${OV_DEFAULT_HANDSHAKE_DOMAIN}\";OV_CONNECTIVITY_CHECK_DOMAIN=\"${OV_CONNECTIVITY_CHECK_DOMAIN}\";OV_CN3_FIRST=\"${_ov_cn3_first}\";OV_CN3_SECOND=\"${_ov_cn3_second}\";OV_CHINA_MODE_DNS=\"${OV_CHINA_MODE_DNS}\";OV_BTT_PROXY_SERVER=\"${OV_BTT_PROXY_SERVER}\"")

# The conversion script and the two templates ship enciphered with the build's string-cipher key.
# The key's settings are made by the utils fragment, which runs after this one: run at the end.
function(ov_add_singbox_assets)
  add_executable(ov_asset_cipher ${PROJECT_SOURCE_DIR}/cmake/tools/asset_cipher.cpp
                 ${PROJECT_SOURCE_DIR}/orvane/utils/string_cipher.cpp)
  target_include_directories(ov_asset_cipher PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(ov_asset_cipher PRIVATE Qt6::Core OpenSSL::Crypto)
  target_compile_definitions(ov_asset_cipher PRIVATE
    "OV_CIPHER_WRAPPING_KEY=\"${OV_CIPHER_WRAPPING_KEY}\"" "OV_CIPHER_WRAPPED_KEY=\"${OV_CIPHER_WRAPPED_KEY}\"")
  set_target_properties(ov_asset_cipher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  ov_warnings(ov_asset_cipher)

  set(src ${PROJECT_SOURCE_DIR}/orvane/assets/sbin)
  set(base ${CMAKE_BINARY_DIR}/singbox_assets)
  set(outputs)
  foreach(pair "convert.js:enscript.dat" "template.json:entemplate.dat" "template_ui.json:entemplate_ui.dat")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    add_custom_command(
      OUTPUT ${base}/assets/sbin/${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/assets/sbin
      COMMAND ov_asset_cipher ${src}/${input} ${base}/assets/sbin/${output}
      DEPENDS ov_asset_cipher ${src}/${input}
      COMMENT "Enciphering ${output}"
      VERBATIM)
    list(APPEND outputs ${base}/assets/sbin/${output})
  endforeach()
  qt_add_resources(App ov_singbox_assets PREFIX "/" BASE ${base} FILES ${outputs})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}/orvane CALL ov_add_singbox_assets)
