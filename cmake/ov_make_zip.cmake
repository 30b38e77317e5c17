# cmake -DOUTPUT=<zip> -DITEMS=<a;b> -P ov_make_zip.cmake, run in the folder holding the items.
# Writes beside the output first, so an interrupted run leaves no half archive behind.
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}.part" PATHS ${ITEMS} FORMAT zip)
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
