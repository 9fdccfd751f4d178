# The Windows suites, cross-built and run under Wine (the emulator of the toolchain file):
# the core, the real module through LoadLibrary, the stand-in host, and the module's PE
# structure. One test process per program: each Wine start costs time.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# GoogleTest built from its sources for the cross compiler (the system's libraries are for the
# build machine); Debian's googletest package puts them here.
set(FILTER_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${FILTER_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${FILTER_GTEST_SOURCE_DIR} (install googletest, "
                      "or set FILTER_GTEST_SOURCE_DIR)")
endif()
add_subdirectory(${FILTER_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(core_test core_test.cpp disguise_test.cpp)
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

# The vector files compiled for their own instruction sets share no code with the rest.
add_test(NAME windows_vector_objects
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/vector_objects_test.sh ${CMAKE_NM}
          $<TARGET_OBJECTS:filter_vector_sets>
  COMMAND_EXPAND_LISTS)

# The stand-in host and the PE structure, checked from this side.
add_test(NAME windows_quorv
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_quorv_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:quorv> $<TARGET_FILE:filter>)
add_test(NAME windows_release
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_release_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:quorv> ${CMAKE_BINARY_DIR}/dist/filter-${PROJECT_VERSION}-win32.zip)
# The word tool started as by a double click: a console of its own (a terminal of its own,
# through script(1)), its findings in UTF-16, then waiting for Enter.
add_test(NAME windows_console
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_console_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:filtercheck>)
set_tests_properties(windows_console PROPERTIES TIMEOUT 180)
find_program(MINGW_OBJDUMP ${TOOLCHAIN_PREFIX}-objdump REQUIRED)
add_test(NAME windows_pe_structure
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_pe_test.sh ${MINGW_OBJDUMP} $<TARGET_FILE:filter>
          ${CMAKE_RC_COMPILER} ${PROJECT_VERSION} $<TARGET_FILE:filtercheck>)
