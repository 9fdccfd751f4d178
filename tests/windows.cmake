# The Windows suites, cross-built and run under Wine (the emulator of the toolchain file):
# the core, the real module through LoadLibrary, the stand-in host, and the module's PE
# structure. One test process per program: each Wine start costs time.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(FILTER_TEST_DEFINES
  FILTER_WORDS_BIN="${PROJECT_SOURCE_DIR}/data/words.bin"
  FILTER_MODULE_PATH="$<TARGET_FILE:filter>"
  FILTER_VERSION="${PROJECT_VERSION}")

add_executable(core_test core_test.cpp)
target_link_libraries(core_test PRIVATE filter_core gtest_main)
target_compile_definitions(core_test PRIVATE ${FILTER_TEST_DEFINES})
target_link_options(core_test PRIVATE -static)
add_test(NAME windows_core_test COMMAND core_test)

# The module test must be the executable named quorv.exe: the loader binds the module's import
# of SayText to it. In a folder of its own, beside the shared gcc unwinder for the test that
# needs it loaded.
add_executable(module_win_test module_win_test.cpp)
target_link_libraries(module_win_test PRIVATE filter_core gtest_main)
target_compile_definitions(module_win_test PRIVATE ${FILTER_TEST_DEFINES})
target_link_options(module_win_test PRIVATE ${PROJECT_SOURCE_DIR}/host/quorv.def -Wl,--kill-at -static)
set_target_properties(module_win_test PROPERTIES
  OUTPUT_NAME quorv RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/host)
add_dependencies(module_win_test filter)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_dw2-1.dll
                OUTPUT_VARIABLE LIBGCC_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/${TOOLCHAIN_PREFIX}/lib
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_custom_command(TARGET module_win_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LIBGCC_DLL} ${WINPTHREAD_DLL}
          ${CMAKE_BINARY_DIR}/tests/host/)
add_test(NAME windows_module_test COMMAND module_win_test)

# The stand-in host and the PE structure, checked from this side.
add_test(NAME windows_quorv
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_quorv_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:quorv> $<TARGET_FILE:filter>)
add_test(NAME windows_release
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_release_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:quorv> ${CMAKE_BINARY_DIR}/dist/filter-${PROJECT_VERSION}-win32.zip)
find_program(MINGW_OBJDUMP ${TOOLCHAIN_PREFIX}-objdump REQUIRED)
add_test(NAME windows_pe_structure
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_pe_test.sh ${MINGW_OBJDUMP} $<TARGET_FILE:filter>)

# The Windows module's benchmark (make bench runs it under Wine): built as quorv.exe, in a
# folder of its own, for the module's import of SayText.
add_executable(bench_win ${PROJECT_SOURCE_DIR}/bench/bench_win.cpp)
target_include_directories(bench_win PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bench_win PRIVATE filter_core)
target_compile_definitions(bench_win PRIVATE ${FILTER_TEST_DEFINES}
  FILTER_PROSE="${PROJECT_SOURCE_DIR}/bench/prose.txt")
target_link_options(bench_win PRIVATE ${PROJECT_SOURCE_DIR}/host/quorv.def -Wl,--kill-at -static)
set_target_properties(bench_win PROPERTIES
  OUTPUT_NAME quorv RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_win filter)
