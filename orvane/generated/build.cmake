# The message catalogue: S and the catalogue tables are generated from l10n/messages_*.json into
# the build folder; the lookup runtime beside this file is part of App like any other source.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OV_ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)

set(OV_TEXT_WEB_BASE "https://corvantis.com/" CACHE STRING
    "The service's web base that texts spell out (scheme, host and a final /)")
set(OV_TEXT_SUPPORT_EMAIL "support@corvantis.com" CACHE STRING
    "The support e-mail address that the privacy-policy texts give")

set(OV_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(OV_L10N_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/l10n/generate_messages.py CACHE INTERNAL "")
file(GLOB OV_L10N_RUNTIME_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
set(OV_L10N_RUNTIME_SOURCES ${OV_L10N_RUNTIME_SOURCES} CACHE INTERNAL "")

# ov_add_messages(<target> NAME <name> CATALOGUES <messages_xx.json>... [WITH_RUNTIME])
# Generates S from the catalogues into <build>/l10n/<name> and compiles it into <target>.
# WITH_RUNTIME also compiles the lookup runtime, for a target that does not link App.
function(ov_add_messages target)
  cmake_parse_arguments(M "WITH_RUNTIME" "NAME" "CATALOGUES" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/l10n/${M_NAME})
  set(gen ${out}/orvane/generated)
  set(outputs ${gen}/s.h ${gen}/s.cpp ${gen}/message_keys.h ${gen}/messages_all.cpp)
  foreach(file ${M_CATALOGUES})
    get_filename_component(base ${file} NAME_WE)
    list(APPEND outputs ${gen}/${base}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${OV_PYTHON} ${OV_L10N_GENERATOR} --out ${out}
            --define WEB_BASE=${OV_TEXT_WEB_BASE} --define SUPPORT_EMAIL=${OV_TEXT_SUPPORT_EMAIL}
            ${M_CATALOGUES}
    DEPENDS ${OV_L10N_GENERATOR} ${M_CATALOGUES}
    COMMENT "Generating the message catalogue (${M_NAME})"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PRIVATE PkgConfig::OV_ICU)
  if(M_WITH_RUNTIME)
    target_sources(${target} PRIVATE ${OV_L10N_RUNTIME_SOURCES})
  endif()
endfunction()

file(GLOB OV_APP_CATALOGUES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/l10n/messages_*.json)
list(SORT OV_APP_CATALOGUES)
ov_add_messages(App NAME app CATALOGUES ${OV_APP_CATALOGUES})
