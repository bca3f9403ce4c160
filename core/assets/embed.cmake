# Compiles files of core/assets into the program as byte arrays.
#
# Included from a CMakeLists.txt it defines
#   ombra_embed_asset(<target> <file> <symbol>)
# (<file> relative to core/assets) which generates <symbol>.cpp in the build folder, defining
#   std::span<const unsigned char> core::assets::<symbol>()
# (declared in core/assets/embedded.h), and adds it to <target>. The file is embedded
# again whenever it changes.
#
# Run as a script (cmake -DIN=<file> -DOUT=<cpp> -DSYMBOL=<name> -P embed.cmake) it writes
# that source file.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED IN OR NOT DEFINED OUT OR NOT DEFINED SYMBOL)
    message(FATAL_ERROR "embed.cmake needs -DIN=, -DOUT= and -DSYMBOL=")
  endif()
  if(NOT SYMBOL MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "embed.cmake: `${SYMBOL}` is not a C++ name")
  endif()
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    message(FATAL_ERROR "embed.cmake: ${IN} is empty")
  endif()
  # 16 bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${IN}" NAME)
  file(WRITE "${OUT}.tmp"
    "// Generated from ${name} by core/assets/embed.cmake; do not edit.\n"
    "#include \"core/assets/embedded.h\"\n\n"
    "namespace core::assets {\n"
    "namespace {\n"
    "const unsigned char k_${SYMBOL}[${size}] = {\n    ${bytes}\n};\n"
    "}  // namespace\n\n"
    "std::span<const unsigned char> ${SYMBOL}() { return {k_${SYMBOL}, sizeof k_${SYMBOL}}; }\n\n"
    "}  // namespace core::assets\n")
  # Rewrite only on a change, so an unchanged asset recompiles nothing.
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(OMBRA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(OMBRA_ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ombra_embed_asset target file symbol)
  get_filename_component(in "${file}" ABSOLUTE BASE_DIR "${OMBRA_ASSETS_DIR}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/assets/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${symbol} -P ${OMBRA_EMBED_SCRIPT}
    DEPENDS ${in} ${OMBRA_EMBED_SCRIPT}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()
