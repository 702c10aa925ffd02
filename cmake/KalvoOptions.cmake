# Warnings, sanitizers and ccache for every target of the project.
find_program(KALVO_CCACHE ccache)
if(KALVO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KALVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KALVO_CCACHE})
endif()

add_library(kalvo_warnings INTERFACE)
target_compile_options(kalvo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)

if(KALVO_SANITIZE)
  add_compile_options(-fsanitize=${KALVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KALVO_SANITIZE})
  add_compile_definitions(KALVO_SANITIZED=1)
endif()

# kalvo_add_library(NAME DIR [DEPS ...]): a layer library built from every source of its folder.
function(kalvo_add_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")  # a program's entry stays with its executable
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE kalvo_warnings ${ARG_PRIVATE_DEPS})
endfunction()
