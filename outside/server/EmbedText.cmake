# Writes a C++ source that returns a text file's content from one function.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<function> -DHEADER=<header> -P EmbedText.cmake
set(delimiter "cln_embedded")
file(READ "${INPUT}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"${HEADER}\"

std::string_view ${NAME}() {
    return R\"${delimiter}(${text})${delimiter}\";
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
