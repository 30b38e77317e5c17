# The engine layer's build settings: where the application counts as installed, and the public
# collections the rule-set files are refreshed from (deployment values; the environment can
# point the collections elsewhere, see RuleSetFiles::Bases).
set(OV_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE PATH "Install prefix the application must run from")
set(OV_RULESET_GEOSITE_BASE "https://raw.githubusercontent.com/SagerNet/sing-geosite/rule-set/" CACHE STRING
    "Base URL of the geosite rule-set collection (ending in /)")
set(OV_RULESET_GEOIP_BASE "https://raw.githubusercontent.com/SagerNet/sing-geoip/rule-set/" CACHE STRING
    "Base URL of the geoip rule-set collection (ending in /)")
set(OV_RULESET_ADBLOCK_BASE "https://raw.githubusercontent.com/217heidai/adblockfilters/main/rules/" CACHE STRING
    "Base URL of the ad-block rule-set collection (ending in /)")
mark_as_advanced(OV_RULESET_GEOSITE_BASE OV_RULESET_GEOIP_BASE OV_RULESET_ADBLOCK_BASE)
foreach(_ov_base OV_RULESET_GEOSITE_BASE OV_RULESET_GEOIP_BASE OV_RULESET_ADBLOCK_BASE)
  if(NOT ${_ov_base} MATCHES "^https://[A-Za-z0-9.:-]+/([A-Za-z0-9._~/-]*/)?$")
    message(FATAL_ERROR "${_ov_base} must be an https URL ending in /")
  endif()
endforeach()

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/install_location.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_INSTALL_PREFIX=\"${OV_INSTALL_PREFIX}\";OV_BUILD_TREE=\"${CMAKE_BINARY_DIR}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/rule_set_files.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_RULESET_GEOSITE_BASE=\"${OV_RULESET_GEOSITE_BASE}\";OV_RULESET_GEOIP_BASE=\"${OV_RULESET_GEOIP_BASE}\";OV_RULESET_ADBLOCK_BASE=\"${OV_RULESET_ADBLOCK_BASE}\"")
target_link_libraries(App PRIVATE PkgConfig::OV_ICU)
