# Writes the window description as the program embeds it: the description
# with its picture put in.
#
#   cmake -DDESCRIPTION=src/ufZembrik.dfm -DOUTPUT=out.dfm -P EmbedPicture.cmake
#
# The description names its picture in a comment line of the form
#
#   // Picture.Data = TPngImage from res/Header.png
#
# (the file relative to the description's directory). That line becomes the
# property itself: a binary value holding the class name's length as one
# byte, the class name, then the file's bytes, in hex, 32 bytes a line, as a
# form designer would write it. Without its picture the description is still
# complete and valid; the image is merely empty.

if(NOT DESCRIPTION OR NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DDESCRIPTION=... -DOUTPUT=... -P EmbedPicture.cmake")
endif()

file(READ "${DESCRIPTION}" text)
set(marker "([ ]*)// Picture\\.Data = (T[A-Za-z0-9_]+) from ([A-Za-z0-9_./-]+)\r?\n")
string(REGEX MATCHALL "${marker}" lines "${text}")
list(LENGTH lines count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "${DESCRIPTION}: expected one '// Picture.Data = <class> from <file>' line, found ${count}")
endif()
string(REGEX MATCH "${marker}" line "${text}")
set(indent "${CMAKE_MATCH_1}")
set(class_name "${CMAKE_MATCH_2}")
get_filename_component(dir "${DESCRIPTION}" DIRECTORY)
set(picture "${dir}/${CMAKE_MATCH_3}")
if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "${DESCRIPTION}: picture ${picture} not found")
endif()

string(LENGTH "${class_name}" name_length)
if(name_length GREATER 255)
    message(FATAL_ERROR "class name ${class_name} is too long")
endif()
math(EXPR length_hex "${name_length}" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${length_hex}" 2 -1 length_hex)
string(LENGTH "${length_hex}" digits)
if(digits EQUAL 1)
    set(length_hex "0${length_hex}")
endif()
string(HEX "${class_name}" name_hex)
file(READ "${picture}" picture_hex HEX)
string(TOUPPER "${length_hex}${name_hex}${picture_hex}" hex)

set(value "${indent}Picture.Data = {")
string(LENGTH "${hex}" total)
set(at 0)
while(at LESS total)
    string(SUBSTRING "${hex}" ${at} 64 piece)
    string(APPEND value "\n${indent}  ${piece}")
    math(EXPR at "${at} + 64")
endwhile()
string(APPEND value "}\n")

string(REPLACE "${line}" "${value}" text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
