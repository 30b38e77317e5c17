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
