# cmake -DINPUT=<file> -DOUTPUT=<file> -P ov_sha256.cmake: writes the SHA-256 of INPUT as hex.
file(SHA256 "${INPUT}" digest)
file(WRITE "${OUTPUT}" "${digest}\n")
