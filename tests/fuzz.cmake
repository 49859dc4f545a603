# The printing fuzz target is built with clang's libFuzzer by its own script (the main build
# is g++), so CTest only runs that script: build when stale, then fuzz for 20 seconds.
add_test(NAME fuzz_escpos COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-fuzz.sh ${CMAKE_BINARY_DIR} 20)
set_tests_properties(fuzz_escpos PROPERTIES LABELS fuzz TIMEOUT 600)
