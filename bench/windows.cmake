# The Windows module's benchmark (make bench runs it under Wine): built as quorv.exe, in a
# folder of its own, for the module's import of SayText.
add_executable(bench_win bench_win.cpp)
target_include_directories(bench_win PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_win PRIVATE filter_core)
target_compile_definitions(bench_win PRIVATE ${FILTER_TEST_DEFINES}
  FILTER_PROSE="${CMAKE_CURRENT_SOURCE_DIR}/prose.txt"
  FILTER_MANUAL="${CMAKE_CURRENT_SOURCE_DIR}/manual.txt")
target_link_options(bench_win PRIVATE ${PROJECT_SOURCE_DIR}/host/quorv.def -Wl,--kill-at -static)
set_target_properties(bench_win PROPERTIES
  OUTPUT_NAME quorv RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_win filter)
