# Settings of the request client. The stamp tag and the fallback API base are agreed with the
# service; deployment builds set them.
set(OV_CLIENT_STAMP_TAG "cv45" CACHE STRING "Version tag inside the client stamp (4 characters)")
set(OV_FALLBACK_API_BASE "https://api.corvantis.com:40443/" CACHE STRING
    "API base of the fallback client object (https, ending in /)")
mark_as_advanced(OV_CLIENT_STAMP_TAG OV_FALLBACK_API_BASE)

if(NOT OV_CLIENT_STAMP_TAG MATCHES "^[A-Za-z0-9]([A-Za-z0-9])([A-Za-z0-9])([A-Za-z0-9])$")
  message(FATAL_ERROR "OV_CLIENT_STAMP_TAG must be 4 letters or digits")
endif()
if(NOT OV_FALLBACK_API_BASE MATCHES "^https://[A-Za-z0-9.:-]+/([A-Za-z0-9._~/-]*/)?$")
  message(FATAL_ERROR "OV_FALLBACK_API_BASE must be an https URL ending in /")
endif()

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ov_req_utils.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_APP_VERSION=\"${PROJECT_VERSION}\";OV_CLIENT_STAMP_TAG=\"${OV_CLIENT_STAMP_TAG}\";OV_FALLBACK_API_BASE=\"${OV_FALLBACK_API_BASE}\"")

# The service's endpoints: ten API bases and five web bases, best first until the host has
# tested them, and the outside site whose response time is measured. Deployment builds set
# them; OV_API_LIST and OV_WEB_LIST in the environment replace the lists at run time (tests and
# the demo point them at the stand-ins).
set(OV_API_BASES
  "https://api.corvantis.com:40443/,https://api.corvantis.net:40443/,https://api.corvantis.org/,https://api.corvantis.io/,https://api.corvantis.app/,https://api.corvantis.co/,https://api.corvantis-vpn.com/,https://api.corvantis-vpn.net/,https://api.corvantis.cc/,https://api.corvantis.xyz/"
  CACHE STRING "API bases, comma-separated (https, ending in /, each naming an api host)")
set(OV_WEB_BASES
  "https://www.corvantis.com/,https://www.corvantis.net/,https://www.corvantis.org/,https://www.corvantis.io/,https://www.corvantis.app/"
  CACHE STRING "Web bases, comma-separated (https, ending in /)")
set(OV_SPEED_TEST_SITE "https://www.google.com/" CACHE STRING "Outside site whose response time is measured")
mark_as_advanced(OV_API_BASES OV_WEB_BASES OV_SPEED_TEST_SITE)

foreach(_ov_list OV_API_BASES OV_WEB_BASES)
  string(REPLACE "," ";" _ov_bases "${${_ov_list}}")
  foreach(_ov_base ${_ov_bases})
    if(NOT _ov_base MATCHES "^https://[A-Za-z0-9.:-]+/([A-Za-z0-9._~/-]*/)?$")
      message(FATAL_ERROR "${_ov_list}: ${_ov_base} must be an https URL ending in /")
    endif()
    # The host ranks a base among the API bases exactly when its text contains "api".
    string(FIND "${_ov_base}" "api" _ov_api_at)
    if(_ov_list STREQUAL "OV_API_BASES" AND _ov_api_at EQUAL -1)
      message(FATAL_ERROR "OV_API_BASES: ${_ov_base} must contain \"api\"")
    elseif(_ov_list STREQUAL "OV_WEB_BASES" AND NOT _ov_api_at EQUAL -1)
      message(FATAL_ERROR "OV_WEB_BASES: ${_ov_base} must not contain \"api\"")
    endif()
  endforeach()
endforeach()
if(NOT OV_SPEED_TEST_SITE MATCHES "^https?://[A-Za-z0-9.:-]+/$")
  message(FATAL_ERROR "OV_SPEED_TEST_SITE must be the root URL of a site")
endif()

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/endpoint_settings.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_API_BASES=\"${OV_API_BASES}\";OV_WEB_BASES=\"${OV_WEB_BASES}\";OV_SPEED_TEST_SITE=\"${OV_SPEED_TEST_SITE}\"")
