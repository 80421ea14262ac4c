# Tests and benchmarks that drive the automation test build through app_session.py, under Xvfb.
# Tests that start an X server share the "xvfb" lock so that parallel ctest runs do not race for
# a display.
set(PELMORA_APP_SESSION_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PELMORA_XVFB_RUN xvfb-run -a -s "-screen 0 1400x1000x24")

function(pelmora_app_test name script)
  add_test(NAME ${name} COMMAND ${PELMORA_XVFB_RUN} ${PELMORA_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "PELMORA_TEST_APP=$<TARGET_FILE:pelmora_automation>;PYTHONPATH=${PELMORA_APP_SESSION_DIR}"
    RESOURCE_LOCK xvfb
    TIMEOUT 300)
endfunction()

# A benchmark that make bench runs as build/native/shell/bench/<name>.
function(pelmora_app_bench name script)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shell/bench/${name} CONTENT
"#!/bin/sh
PELMORA_TEST_APP='$<TARGET_FILE:pelmora_automation>' PYTHONPATH='${PELMORA_APP_SESSION_DIR}' \\
  exec xvfb-run -a -s '-screen 0 1400x1000x24' ${PELMORA_PYTHON} '${CMAKE_CURRENT_SOURCE_DIR}/${script}' \"$@\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
