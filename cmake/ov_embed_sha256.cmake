# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<symbol> -P ov_embed_sha256.cmake: writes a C++
# source defining `extern const char *const <symbol>` as the SHA-256 of INPUT in hex.
file(SHA256 "${INPUT}" digest)
set(content "extern const char *const ${NAME};\nconst char *const ${NAME} = \"${digest}\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
