# Writes a C++ source that defines one constant text from a plain text file, byte for byte:
#   cmake -DINPUT=credits.txt -DOUTPUT=credits.cpp -DSYMBOL=kestrelCreditsText -P embed_text.cmake
# Every byte becomes a character literal, so the file may hold any character.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
set(body "")
set(column 0)
if(digits GREATER 0)
  math(EXPR last "${digits} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(APPEND body "'\\x${byte}',")
    math(EXPR column "${column} + 1")
    if(column EQUAL 16)
      string(APPEND body "\n    ")
      set(column 0)
    endif()
  endforeach()
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT} at build time; edit that file instead.\n"
  "extern const char ${SYMBOL}[];\n"
  "const char ${SYMBOL}[] = {\n    ${body}'\\0'};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
