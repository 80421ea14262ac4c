# Header-only dependencies from Debian (nlohmann/json, stb). Emscripten's sysroot leaves out
# /usr/include, so both builds reach them through one build-local folder of links.
set(PELMORA_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps-include)
file(MAKE_DIRECTORY ${PELMORA_DEPS_INCLUDE})
foreach(dep nlohmann stb)
  if(NOT EXISTS /usr/include/${dep})
    message(FATAL_ERROR "/usr/include/${dep} is missing: run scripts/setup.sh")
  endif()
  if(NOT EXISTS ${PELMORA_DEPS_INCLUDE}/${dep})
    file(CREATE_LINK /usr/include/${dep} ${PELMORA_DEPS_INCLUDE}/${dep} SYMBOLIC)
  endif()
endforeach()
add_library(pelmora_deps INTERFACE)
# SYSTEM: third-party headers do not take part in our warnings.
target_include_directories(pelmora_deps SYSTEM INTERFACE ${PELMORA_DEPS_INCLUDE})
