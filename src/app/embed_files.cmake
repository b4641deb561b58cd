# SPDX-License-Identifier: Apache-2.0
# Writes OUTPUT: a C++ file defining qv::app::errorListHtml() and
# qv::app::defaultSimStation() from ERROR_LIST and SIM_STATION, as byte arrays
# (any content survives, whatever characters it holds).
function(embed_bytes file symbol out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  set(${out_var}
      "constexpr unsigned char ${symbol}Bytes[] = {\n${bytes}0x00};\nstd::string_view ${symbol}() {\n    return {reinterpret_cast<const char*>(${symbol}Bytes), ${size}};\n}\n"
      PARENT_SCOPE)
endfunction()

embed_bytes("${ERROR_LIST}" errorListHtml error_list)
embed_bytes("${SIM_STATION}" defaultSimStation sim_station)
file(WRITE "${OUTPUT}.tmp"
     "// Generated from data/ErrorList.html and docs/sim-default-station.ini; do not edit.\n#include \"app/station_files_data.h\"\n\nnamespace qv::app {\n\n${error_list}\n${sim_station}\n}  // namespace qv::app\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
