# Proves that the project builds as a CMake subproject: a small parent
# project adds it with add_subdirectory, finds its libraries and their
# imported dependencies, builds a program on vornic_base and runs it.
# Run as: cmake -DROOT=<project root> -DWORK=<scratch folder> -DGENERATOR=<generator> -P scripts/check_subproject.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/parent/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(VornicUser LANGUAGES CXX)
add_subdirectory(\"${ROOT}\" vornic)
foreach(t vornic_base vornic_expression vornic_relation vornic_wikitext PkgConfig::PCRE2 PkgConfig::ICU)
  if(NOT TARGET \${t})
    message(FATAL_ERROR \"\${t} is not visible to the parent\")
  endif()
endforeach()
if(TARGET vornic_formats AND NOT TARGET pugixml::pugixml)
  message(FATAL_ERROR \"the XML reader of vornic_formats is not visible to the parent\")
endif()
if(TARGET base_tests)
  message(FATAL_ERROR \"a subproject builds no tests by default\")
endif()
add_executable(user main.cpp)
target_link_libraries(user PRIVATE vornic_base)
")
file(WRITE "${WORK}/parent/main.cpp" [=[
#include "base/CaseMapping.h"
#include "base/Regex.h"
int main() {
    const auto re = vornic::Regex::cached("(\\w+)@", {.caseSensitive = false});
    const auto m = re->search("Mail: Ab@x", 0, vornic::OnMatchLimit::Raise);
    return m && m->groups[1] == "Ab" && vornic::CaseMapping::upper("ab") == "AB" ? 0 : 1;
}
]=])
foreach(step IN ITEMS configure build run)
  if(step STREQUAL "configure")
    set(command "${CMAKE_COMMAND}" -S "${WORK}/parent" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release)
  elseif(step STREQUAL "build")
    set(command "${CMAKE_COMMAND}" --build "${WORK}/build" --target user -j 2)
  else()
    set(command "${WORK}/build/user")
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "the parent project failed to ${step} (${rc})")
  endif()
endforeach()
message(STATUS "the project builds and links as a subproject")
