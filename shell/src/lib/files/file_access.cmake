# The GTK-free part of the file service: path texts, patterns, real locations, judging and the
# whole-file reads and writes. The files room links it, and so does the fuzz project of its tests,
# which builds it with clang and the sanitizers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PELMORA_FILES_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
set(file_access_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(pelmora_file_access STATIC
  ${file_access_dir}/file_io.cpp
  ${file_access_dir}/file_requests.cpp
  ${file_access_dir}/file_scope.cpp
  ${file_access_dir}/file_service.cpp
  ${file_access_dir}/path_pattern.cpp
  ${file_access_dir}/path_text.cpp
  ${file_access_dir}/real_location.cpp
)
target_include_directories(pelmora_file_access PUBLIC ${file_access_dir}/../../../..)
target_link_libraries(pelmora_file_access PUBLIC pelmora_deps PkgConfig::PELMORA_FILES_GLIB PRIVATE pelmora_warnings)
