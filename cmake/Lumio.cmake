# Build helpers shared by every module.
#
# The build mirrors the installed application folder:
#   <build>/TEVARNE Lumio 3/            the program
#   <build>/TEVARNE Lumio 3/Frameworks  shared libraries
#   <build>/TEVARNE Lumio 3/PlugIns     <Name>.plugin/ folders
#   <build>/TEVARNE Lumio 3/Helpers     helper programs
#   <build>/TEVARNE Lumio 3/Resources   resources
set(LUMIO_BUNDLE_DIR "${CMAKE_BINARY_DIR}/TEVARNE Lumio 3")
set(LUMIO_FRAMEWORKS_DIR "${LUMIO_BUNDLE_DIR}/Frameworks")
set(LUMIO_PLUGINS_DIR "${LUMIO_BUNDLE_DIR}/PlugIns")
set(LUMIO_HELPERS_DIR "${LUMIO_BUNDLE_DIR}/Helpers")
set(LUMIO_RESOURCES_DIR "${LUMIO_BUNDLE_DIR}/Resources")
set(LUMIO_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/tests")
file(MAKE_DIRECTORY "${LUMIO_FRAMEWORKS_DIR}" "${LUMIO_PLUGINS_DIR}" "${LUMIO_HELPERS_DIR}" "${LUMIO_RESOURCES_DIR}")

add_custom_target(lumio_resources ALL)

# Installed layout (cmake --install build --prefix P): the application folder, as the build
# lays it out, under P/lib/tevarne-lumio3/ and keeping its name, since the program finds its
# folder by that name; P/bin/tevarne-lumio3 starts it. Binaries keep only $ORIGIN run paths.
set(LUMIO_INSTALL_BUNDLE_DIR "lib/tevarne-lumio3/TEVARNE Lumio 3")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# lumio_install_files(<destination in the application folder> <file>...): installs files and
# names them in the list of installed files that the install test compares with the tree.
# lumio_install_programs(...) does the same for scripts, which keep their execute bits.
function(lumio_install_files dest)
  string(REGEX REPLACE "/+$" "" dest "${dest}")
  foreach(f IN LISTS ARGN)
    get_filename_component(name "${f}" NAME)
    install(${LUMIO_INSTALL_KIND} "${f}" DESTINATION "${LUMIO_INSTALL_BUNDLE_DIR}/${dest}")
    set_property(GLOBAL APPEND PROPERTY LUMIO_INSTALLED_FILES "${LUMIO_INSTALL_BUNDLE_DIR}/${dest}/${name}")
  endforeach()
endfunction()
set(LUMIO_INSTALL_KIND FILES)
function(lumio_install_programs dest)
  set(LUMIO_INSTALL_KIND PROGRAMS)
  lumio_install_files(${dest} ${ARGN})
endfunction()

# The list of installed files, written once every folder has named its files.
function(lumio_write_installed_files)
  get_property(files GLOBAL PROPERTY LUMIO_INSTALLED_FILES)
  list(JOIN files "\n" text)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/installed-files.txt" CONTENT "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL lumio_write_installed_files)

# lumio_install_target(<target> <destination in the application folder>): the same for a
# program or library of the build ("." is the application folder itself).
function(lumio_install_target target dest)
  set(dir "${LUMIO_INSTALL_BUNDLE_DIR}")
  if(NOT dest STREQUAL ".")
    string(APPEND dir "/${dest}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    install(TARGETS ${target} RUNTIME DESTINATION "${dir}")
  else()
    # Libraries are loaded, never run: no execute bits, as Debian wants them.
    install(TARGETS ${target} LIBRARY DESTINATION "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMIO_INSTALLED_FILES "${dir}/$<TARGET_FILE_NAME:${target}>")
endfunction()

# lumio_module(NAME <target> [TYPE SHARED|STATIC|MODULE] [LIBS ...] [PRIVATE_LIBS ...]
#              [TEST_LIBS ...] [SOURCES ...] [EXTRA_SOURCES ...] [NO_TESTS] [NO_INSTALL])
# Builds the *.cpp files of the current folder (or the SOURCES given) into one library
# and, when a tests/ folder exists, tests/*.cpp into one GoogleTest executable
# <target>_tests registered with CTest. LIBS are linked PUBLIC (a public header needs
# them), PRIVATE_LIBS privately; the tests link both. A resources/ folder is copied
# into the bundle's Resources. A shared library is installed into Frameworks unless
# NO_INSTALL (the tests' support) is given.
function(lumio_module)
  cmake_parse_arguments(M "NO_TESTS;NO_INSTALL" "NAME;TYPE" "LIBS;PRIVATE_LIBS;TEST_LIBS;SOURCES;EXTRA_SOURCES" ${ARGN})
  if(NOT M_TYPE)
    set(M_TYPE SHARED)
  endif()
  if(M_SOURCES)
    set(srcs ${M_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  endif()
  add_library(${M_NAME} ${M_TYPE} ${srcs} ${M_EXTRA_SOURCES})
  target_include_directories(${M_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${M_NAME} PUBLIC ${M_LIBS})
  target_link_libraries(${M_NAME} PRIVATE ${M_PRIVATE_LIBS})
  target_compile_definitions(${M_NAME} PRIVATE
    LUMIO_BUILD_BUNDLE_DIR="${LUMIO_BUNDLE_DIR}"
    LUMIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${M_NAME} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${LUMIO_FRAMEWORKS_DIR}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(NOT M_NO_INSTALL AND NOT M_TYPE STREQUAL "STATIC")
    lumio_install_target(${M_NAME} Frameworks)
  endif()
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/resources")
    lumio_resources("${CMAKE_CURRENT_SOURCE_DIR}/resources" ${M_NAME})
  endif()
  if(NOT M_NO_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB tsrcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(tsrcs)
      lumio_test(NAME ${M_NAME}_tests SOURCES ${tsrcs} LIBS ${M_NAME} ${M_PRIVATE_LIBS} ${M_TEST_LIBS})
    endif()
  endif()
endfunction()

# lumio_test(NAME <exe> SOURCES ... LIBS ...): a GoogleTest executable under CTest,
# run offscreen with the test data folders known to it. Every test links the
# platform's test support (pftesting); nothing else does.
function(lumio_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} pftesting GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    LUMIO_BUILD_BUNDLE_DIR="${LUMIO_BUNDLE_DIR}"
    LUMIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMIO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    LUMIO_TEST_BIN_DIR="${LUMIO_TEST_BIN_DIR}")
  set_target_properties(${T_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${LUMIO_TEST_BIN_DIR}"
    BUILD_RPATH "${LUMIO_FRAMEWORKS_DIR}")
  add_dependencies(${T_NAME} lumio_resources)
  # Suites named *Child hold scenarios that tests run as child processes only.
  gtest_discover_tests(${T_NAME}
    TEST_FILTER "-*Child.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMIO_BUNDLE_PATH=${LUMIO_BUNDLE_DIR}" TIMEOUT 300)
endfunction()

# lumio_resources(<folder> <target>): copy a folder's contents into the bundle's Resources.
function(lumio_resources folder target)
  string(MAKE_C_IDENTIFIER "${target}_res" rt)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(outs)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${folder}" "${f}")
    set(out "${LUMIO_RESOURCES_DIR}/${rel}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${f}" "${out}"
      DEPENDS "${f}" VERBATIM)
    list(APPEND outs "${out}")
    get_filename_component(reldir "${rel}" DIRECTORY)
    lumio_install_files("Resources/${reldir}" "${f}")
  endforeach()
  add_custom_target(${rt} DEPENDS ${outs})
  add_dependencies(lumio_resources ${rt})
  add_dependencies(${target} ${rt})
endfunction()

# lumio_plugin(NAME <bundle name> SOURCES ... LIBS ... [INFO_PLIST <file>] [OUTPUT_DIR <folder>]):
# a dlopen-able plug-in bundle <PlugIns>/<Name>.plugin/<Name>.so with the Info.plist of the
# current folder (or INFO_PLIST) beside it. OUTPUT_DIR puts the bundle in another folder
# than the application's PlugIns (bundles made for tests, never installed).
function(lumio_plugin)
  cmake_parse_arguments(P "" "NAME;INFO_PLIST;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(P_OUTPUT_DIR)
    set(dir "${P_OUTPUT_DIR}/${P_NAME}.plugin")
  else()
    set(dir "${LUMIO_PLUGINS_DIR}/${P_NAME}.plugin")
  endif()
  if(NOT P_INFO_PLIST)
    set(P_INFO_PLIST "${CMAKE_CURRENT_SOURCE_DIR}/Info.plist")
  endif()
  add_library(${P_NAME} MODULE ${P_SOURCES})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  target_include_directories(${P_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${dir}"
    BUILD_RPATH "$ORIGIN/../../Frameworks;${LUMIO_FRAMEWORKS_DIR}" INSTALL_RPATH "$ORIGIN/../../Frameworks")
  if(EXISTS "${P_INFO_PLIST}")
    configure_file("${P_INFO_PLIST}" "${dir}/Info.plist" COPYONLY)
  endif()
  if(NOT P_OUTPUT_DIR)
    lumio_install_target(${P_NAME} "PlugIns/${P_NAME}.plugin")
    if(EXISTS "${P_INFO_PLIST}")
      lumio_install_files("PlugIns/${P_NAME}.plugin" "${dir}/Info.plist")
    endif()
  endif()
endfunction()

# lumio_helper(NAME <program> SOURCES ... LIBS ...): a helper program in Helpers/.
function(lumio_helper)
  cmake_parse_arguments(H "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${H_NAME} ${H_SOURCES})
  target_link_libraries(${H_NAME} PRIVATE ${H_LIBS})
  target_include_directories(${H_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${H_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${LUMIO_HELPERS_DIR}"
    BUILD_RPATH "$ORIGIN/../Frameworks" INSTALL_RPATH "$ORIGIN/../Frameworks")
  lumio_install_target(${H_NAME} Helpers)
endfunction()
