# Helpers shared by every folder.

# rovlane_glob_sources(<var> <dir>...): the .cpp/.h files of the folders, without main.cpp.
function(rovlane_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# rovlane_add_tests(LIBS <targets>... [GUI <tst_name>...] [ENV <k=v>...] [TIMEOUT s]
#                   [DEPENDS <targets>...]): one executable per tst_*.cpp of the calling folder,
# registered with CTest and run offscreen. Tests named under GUI also link the windows
# (rovlane_gui); the others link only LIBS. DEPENDS: targets built before the tests (fleetsim).
function(rovlane_add_tests)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;GUI;ENV;EXTRA_SOURCES;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${area}_${name})
    add_executable(${target} ${src} ${T_EXTRA_SOURCES})
    target_link_libraries(${target} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    if(name IN_LIST T_GUI)
      target_link_libraries(${target} PRIVATE rovlane_gui)
    endif()
    foreach(dep IN LISTS T_DEPENDS)
      add_dependencies(${target} ${dep})
      if(dep STREQUAL "fleetsim")
        target_compile_definitions(${target} PRIVATE FLEETSIM_BINARY="$<TARGET_FILE:fleetsim>")
      endif()
    endforeach()
    target_compile_definitions(${target} PRIVATE
      ROVLANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      ROVLANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ROVLANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    # "logic": no window code linked, the set ./scripts/sanitize --logic builds and runs.
    if(name IN_LIST T_GUI OR "${T_LIBS}" MATCHES "Widgets|WebEngine")
      set(kind gui)
    else()
      set(kind logic)
      set_property(GLOBAL APPEND PROPERTY ROVLANE_LOGIC_TESTS ${target})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${kind}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;${T_ENV}")
  endforeach()
endfunction()

# AUTOMOC keeps a stale mocs_compilation.cpp when a globbed Q_OBJECT header joins a target that
# was already built (seen after merges), which ends in "undefined reference to vtable". Start the
# target's autogen afresh whenever its file list changes.
function(rovlane_refresh_autogen target)
  string(SHA1 hash "${ARGN}")
  if(NOT "${hash}" STREQUAL "${ROVLANE_AUTOGEN_HASH_${target}}")
    file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
    set(ROVLANE_AUTOGEN_HASH_${target} "${hash}" CACHE INTERNAL "")
  endif()
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt of its own.
macro(rovlane_add_subfolders)
  file(GLOB _rovlane_subdirs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_rovlane_dir IN LISTS _rovlane_subdirs)
    if(IS_DIRECTORY ${_rovlane_dir} AND EXISTS ${_rovlane_dir}/CMakeLists.txt)
      add_subdirectory(${_rovlane_dir})
    endif()
  endforeach()
endmacro()
