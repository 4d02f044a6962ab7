# librarian_add_schemas(<target> ROOT <dir> [PLUGIN_TARGET <t> PLUGIN_SUFFIXES ...])
#
# Compiles every .proto below ROOT into one static library. protoc runs once
# per file with ROOT as its only import path, so each file's registered
# descriptor name is its path below ROOT ("Parameter/Value.proto"), the same
# text other files import it by. Generated code goes to the build tree only.
function(librarian_add_schemas target)
  cmake_parse_arguments(ARG "" "ROOT" "" ${ARGN})
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(GLOB_RECURSE protos RELATIVE ${ARG_ROOT} CONFIGURE_DEPENDS ${ARG_ROOT}/*.proto)
  list(SORT protos)

  set(sources)
  set(headers)
  foreach(rel IN LISTS protos)
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(cc ${out_root}/${stem}.pb.cc)
    set(h ${out_root}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc --proto_path=${ARG_ROOT} --cpp_out=${out_root} ${ARG_ROOT}/${rel}
      DEPENDS ${ARG_ROOT}/${rel} protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND sources ${cc})
    list(APPEND headers ${h})
  endforeach()

  # Every generated source may include any generated header (imports), so all
  # headers are produced before any source compiles.
  add_custom_target(${target}_headers DEPENDS ${headers})
  add_library(${target} STATIC ${sources})
  add_dependencies(${target} ${target}_headers)
  target_include_directories(${target} SYSTEM PUBLIC ${out_root})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf Threads::Threads)
  set_target_properties(${target} PROPERTIES PROTO_FILES "${protos}")
endfunction()
