# librarian_list_protos(<out var> ROOT <dir> [FILES <rel>...] [EXCLUDE <folder>...])
# The schema files below ROOT, as paths below it, sorted.
function(librarian_list_protos out)
  cmake_parse_arguments(ARG "" "ROOT" "FILES;EXCLUDE" ${ARGN})
  if(ARG_FILES)
    set(protos ${ARG_FILES})
  else()
    file(GLOB_RECURSE protos RELATIVE ${ARG_ROOT} CONFIGURE_DEPENDS ${ARG_ROOT}/*.proto)
    foreach(folder IN LISTS ARG_EXCLUDE)
      list(FILTER protos EXCLUDE REGEX "^${folder}/")
    endforeach()
  endif()
  list(SORT protos)
  set(${out} ${protos} PARENT_SCOPE)
endfunction()

# librarian_add_schemas(<target> ROOT <dir> [FILES <rel>...] [EXCLUDE <folder>...])
#
# Compiles the .proto files below ROOT into one static library: the FILES
# given (paths below ROOT), else every file except those below an EXCLUDE
# folder. protoc runs once per file with ROOT as its only import path, so
# each file's registered descriptor name is its path below ROOT
# ("Parameter/Value.proto"), the same text other files import it by.
# Generated code goes to the build tree only.
function(librarian_add_schemas target)
  cmake_parse_arguments(ARG "" "ROOT" "FILES;EXCLUDE" ${ARGN})
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  librarian_list_protos(protos ROOT ${ARG_ROOT} FILES ${ARG_FILES} EXCLUDE ${ARG_EXCLUDE})

  set(sources)
  set(headers)
  foreach(rel IN LISTS protos)
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(cc ${out_root}/${stem}.pb.cc)
    set(h ${out_root}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      # protoc does not create its output folder, and only Ninja makes it for us.
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_root}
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

# librarian_add_service_stubs(<target> ROOT <dir> SCHEMAS <schemas target> [EXCLUDE <folder>...])
#
# Runs the zmqrpc plugin (target protoc-gen-zmqrpc) beside protoc on every
# .proto below ROOT that declares a service, and builds the generated stubs
# ("<file>.zmqrpc.h/.cc", build tree only) into one static library over the
# schemas target (made by librarian_add_schemas with the same ROOT) and
# librarian::zmqrpc. The schema files are configure dependencies, so a
# service block added later is picked up by the next build.
function(librarian_add_service_stubs target)
  cmake_parse_arguments(ARG "" "ROOT;SCHEMAS" "EXCLUDE" ${ARGN})
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  librarian_list_protos(protos ROOT ${ARG_ROOT} EXCLUDE ${ARG_EXCLUDE})

  set(sources)
  set(headers)
  foreach(rel IN LISTS protos)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_ROOT}/${rel})
    file(READ ${ARG_ROOT}/${rel} text)
    if(NOT text MATCHES "(^|\n)[ \t]*service[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*{")
      continue()
    endif()
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(cc ${out_root}/${stem}.zmqrpc.cc)
    set(h ${out_root}/${stem}.zmqrpc.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_root}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:protobuf::protoc> --proto_path=${ARG_ROOT}
              --plugin=protoc-gen-zmqrpc=$<TARGET_FILE:protoc-gen-zmqrpc>
              --zmqrpc_out=${out_root} ${ARG_ROOT}/${rel}
      DEPENDS ${ARG_ROOT}/${rel} protobuf::protoc protoc-gen-zmqrpc
      COMMENT "protoc-gen-zmqrpc ${rel}"
      VERBATIM)
    list(APPEND sources ${cc})
    list(APPEND headers ${h})
  endforeach()

  if(sources)
    add_custom_target(${target}_headers DEPENDS ${headers})
    add_library(${target} STATIC ${sources})
    add_dependencies(${target} ${target}_headers ${ARG_SCHEMAS}_headers)
    target_include_directories(${target} SYSTEM PUBLIC ${out_root})
    target_link_libraries(${target} PUBLIC ${ARG_SCHEMAS} librarian::zmqrpc)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_SCHEMAS} librarian::zmqrpc)
  endif()
endfunction()
