# Preferences (OpenSSL for the string cipher and the device id; QtConcurrent reads the store
# off the UI thread) and the string cipher's key settings.

# The string cipher's key is never in the library whole: it is kept enciphered (the wrapped key,
# base64 of 32 bytes) under a wrapping key of 16 characters. Deployment builds set both; tests
# and stand-ins use these defaults.
set(OV_CIPHER_WRAPPING_KEY "Wq8nZ3vB6yHd1sKe" CACHE STRING "Wrapping key of the string cipher (16 characters)")
set(OV_CIPHER_WRAPPED_KEY "9uXmipvqIFjVt2wM8sRXt6mduyWow5FCXHTZ0Q9P7Os=" CACHE STRING
    "String-cipher key enciphered under the wrapping key (44 base64 characters)")
mark_as_advanced(OV_CIPHER_WRAPPING_KEY OV_CIPHER_WRAPPED_KEY)

string(LENGTH "${OV_CIPHER_WRAPPING_KEY}" _ov_wrapping_length)
# Letters, digits and symbols that need no quoting in a compile definition.
if(NOT _ov_wrapping_length EQUAL 16 OR NOT OV_CIPHER_WRAPPING_KEY MATCHES "^[A-Za-z0-9!#%&()*+,./:<=>?@^_{|}~-]+$")
  message(FATAL_ERROR "OV_CIPHER_WRAPPING_KEY must be 16 letters, digits or symbols other than quotes, backslash, $ and ;")
endif()
if(NOT OV_CIPHER_WRAPPED_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "OV_CIPHER_WRAPPED_KEY must be base64")
endif()
string(LENGTH "${OV_CIPHER_WRAPPED_KEY}" _ov_wrapped_length)
if(NOT _ov_wrapped_length EQUAL 44)
  message(FATAL_ERROR "OV_CIPHER_WRAPPED_KEY must be 44 base64 characters")
endif()

# Only the file that unwraps the key sees the settings.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ov_common_utils.cpp PROPERTIES COMPILE_DEFINITIONS
  "OV_CIPHER_WRAPPING_KEY=\"${OV_CIPHER_WRAPPING_KEY}\";OV_CIPHER_WRAPPED_KEY=\"${OV_CIPHER_WRAPPED_KEY}\"")

target_link_libraries(App PRIVATE OpenSSL::Crypto Qt6::Concurrent)

# The remembered password lives in the desktop's secret service (QtKeychain).
find_package(Qt6Keychain REQUIRED)
target_link_libraries(App PRIVATE Qt6Keychain::Qt6Keychain)
