# Run as a script (cmake -DINPUT=... -DOUTPUT=... -P): writes a C++ source
# that defines TimelineHTML::pageTemplate() as the bytes of INPUT. A byte
# array, unlike a raw string literal, holds any text and has no length limit
# on any compiler.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Forty bytes to a line keeps the generated file readable in a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){40})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from timeline.html; edit that file instead.
#include \"Timeline/TimelineHTML.h\"

namespace kastorel {

namespace {

constexpr unsigned char templateBytes[] = {
    ${bytes}
};

} // namespace

std::string_view TimelineHTML::pageTemplate()
{
    return {reinterpret_cast<const char*>(templateBytes), sizeof templateBytes};
}

} // namespace kastorel
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
