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

# Where the latency tests and the location checks go (deployment values; the environment can
# point them elsewhere, see WatchEndpoints).
set(OV_DOH_RESOLVER "https://223.5.5.5" CACHE STRING "DNS-over-HTTPS resolver answering /resolve?name=&type= in JSON")
set(OV_LATENCY_ENDPOINT "https://api.corvantis.com:40443" CACHE STRING "The service's latency origin for delay tests")
set(OV_CONNECTIVITY_ENDPOINT "https://connectivitycheck.gstatic.com/generate_204" CACHE STRING
    "Public URL answering 204, for delay tests of dedicated-line nodes")
set(OV_RECORD_DOMAIN "corvantis.com" CACHE STRING "Domain of the geo. and detour. TXT records")
mark_as_advanced(OV_DOH_RESOLVER OV_LATENCY_ENDPOINT OV_CONNECTIVITY_ENDPOINT OV_RECORD_DOMAIN)
foreach(_ov_url OV_DOH_RESOLVER OV_LATENCY_ENDPOINT OV_CONNECTIVITY_ENDPOINT)
  if(NOT ${_ov_url} MATCHES "^https://[A-Za-z0-9.:-]+(/[A-Za-z0-9._~/-]*)?$")
    message(FATAL_ERROR "${_ov_url} must be an https URL")
  endif()
endforeach()
if(NOT OV_RECORD_DOMAIN MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "OV_RECORD_DOMAIN must be a domain name")
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/watch_endpoints.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_DOH_RESOLVER=\"${OV_DOH_RESOLVER}\";OV_LATENCY_ENDPOINT=\"${OV_LATENCY_ENDPOINT}\";OV_CONNECTIVITY_ENDPOINT=\"${OV_CONNECTIVITY_ENDPOINT}\";OV_RECORD_DOMAIN=\"${OV_RECORD_DOMAIN}\"")
