# Turns files into a C++ source of constant byte arrays, each ended by a NUL byte that its
# length counts. Run as a script at build time:
#   cmake -DBASE_DIR=<dir> -DLIST_FILE=<file of relative paths, one a line> -DARRAY=<name>
#         -DHEADER=<include path> [-DSTRIP_EXTENSION=ON] -DOUTPUT=<file.cpp> -P EmbedFiles.cmake
# Each entry is {key, text, length}: the key is the relative path (without its extension when
# STRIP_EXTENSION is set), so the entries keep the order of the list.
file(STRINGS "${LIST_FILE}" relative_paths)
set(arrays "")
set(entries "")
set(index 0)
foreach(relative IN LISTS relative_paths)
  file(READ "${BASE_DIR}/${relative}" bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  set(key "${relative}")
  if(STRIP_EXTENSION)
    string(REGEX REPLACE "\\.[^./]*$" "" key "${key}")
  endif()
  string(APPEND arrays "const char text${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${key}\", text${index}, sizeof(text${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Generated at build time from ${BASE_DIR}: edit the files there.\n#include \"${HEADER}\"\n\nnamespace {\n${arrays}} // namespace\n\nextern const KRXEmbeddedText ${ARRAY}[] = {\n${entries}};\nextern const uint64_t ${ARRAY}Count = ${index};\n")
include("${CMAKE_CURRENT_LIST_DIR}/GeneratedSource.cmake")
vornik_write_generated("${OUTPUT}" "${source}")
