# Resources built into the program, read back with kv::THFResourceStream (src/utils/kv_resources.h).
#
#   kalvo_add_resources(<target> <NAME> <file> [COMPRESSED])
#
# Embeds the bytes of <file> (zlib-compressed at build time with COMPRESSED) and registers them under
# <NAME> when the program starts. <target> may be an executable, a shared library or a static
# library; for a static library the resource's object file goes to every program linking it, so the
# registration is never dropped by the linker.

add_executable(kalvo_rescomp ${CMAKE_CURRENT_LIST_DIR}/../tools/kalvo_rescomp.cpp)
target_link_libraries(kalvo_rescomp PRIVATE ZLIB::ZLIB kalvo_warnings)
set_target_properties(kalvo_rescomp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host-tools)

function(kalvo_add_resources target name file)
  cmake_parse_arguments(ARG "COMPRESSED" "" "" ${ARGN})
  get_filename_component(input ${file} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/kalvo_resources/${target}_${name}.cpp)
  set(flags)
  if(ARG_COMPRESSED)
    set(flags --compress)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/kalvo_resources
    COMMAND kalvo_rescomp ${name} ${input} ${output} ${flags}
    DEPENDS kalvo_rescomp ${input}
    COMMENT "Embedding resource ${name}"
    VERBATIM)

  set(obj ${target}_res_${name})
  add_library(${obj} OBJECT ${output})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${obj}>)
    add_dependencies(${target} ${obj})
  else()
    target_link_libraries(${target} PRIVATE ${obj})
  endif()
endfunction()
