# Paths in these functions are below ROOT ("Parameter/Value.proto"); a folder
# stands for every file below it.

# Generated sources are short, but each includes protobuf's large headers:
# compiled one by one, most of their time is those headers, again for every
# file and every build tree. Compiled a batch at a time the headers are read
# once per batch. protoc gives file-level names a suffix of their own file but
# two ("schemas", "file_default_instances"), which each batch renames per file.
# (The service stubs, a few files whose helpers share names, stay one by one.)
set(LIBRARIAN_GENERATED_BATCH_SIZE 16 CACHE STRING
    "Generated schema sources compiled together in one unit (1: one by one)")

# _librarian_schema_batches(<out var> <target> <folder> <source>...): sources
# that compile the given generated sources LIBRARIAN_GENERATED_BATCH_SIZE at a
# time, written to <folder> (rewritten only when their text changes), each
# depending on the generated sources it includes.
function(_librarian_schema_batches out target folder)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(LIBRARIAN_GENERATED_BATCH_SIZE LESS_EQUAL 1 OR count LESS_EQUAL 1)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(batches)
  set(members)
  foreach(source IN LISTS sources)
    list(APPEND members ${source})
    list(LENGTH members size)
    list(LENGTH batches done)
    math(EXPR seen "${done} * ${LIBRARIAN_GENERATED_BATCH_SIZE} + ${size}")
    if(size EQUAL LIBRARIAN_GENERATED_BATCH_SIZE OR seen EQUAL count)
      # The one protobuf header that names "schemas" is read before the renames.
      set(text "// Generated sources of ${target} compiled as one unit.\n"
               "#include <google/protobuf/generated_message_reflection.h>\n")
      set(n 0)
      foreach(member IN LISTS members)
        # Relative, so the text is the same in every clone (a compiler cache
        # shares it).
        file(RELATIVE_PATH included ${folder} ${member})
        list(APPEND text "#define schemas librarian_schemas_${n}\n"
             "#define file_default_instances librarian_default_instances_${n}\n"
             "#include \"${included}\"\n"
             "#undef schemas\n#undef file_default_instances\n")
        math(EXPR n "${n} + 1")
      endforeach()
      string(CONCAT text ${text})
      set(batch ${folder}/${target}_batch_${done}.cc)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
      set_source_files_properties(${batch} PROPERTIES OBJECT_DEPENDS "${members}")
      list(APPEND batches ${batch})
      set(members)
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# _librarian_proto_in(<out var> <rel> <file or folder>...): whether rel is one
# of the files or below one of the folders.
function(_librarian_proto_in out rel)
  set(${out} FALSE PARENT_SCOPE)
  foreach(item IN LISTS ARGN)
    string(FIND "${rel}" "${item}/" at)
    if(rel STREQUAL item OR at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# librarian_list_protos(<out var> ROOT <dir> [FILES <rel>...] [EXCLUDE <rel or folder>...])
# The FILES given, else every schema file below ROOT but the excluded ones;
# sorted.
function(librarian_list_protos out)
  cmake_parse_arguments(ARG "" "ROOT" "FILES;EXCLUDE" ${ARGN})
  if(ARG_FILES)
    set(protos ${ARG_FILES})
  else()
    file(GLOB_RECURSE found RELATIVE ${ARG_ROOT} CONFIGURE_DEPENDS ${ARG_ROOT}/*.proto)
    set(protos)
    foreach(rel IN LISTS found)
      _librarian_proto_in(excluded ${rel} ${ARG_EXCLUDE})
      if(NOT excluded)
        list(APPEND protos ${rel})
      endif()
    endforeach()
  endif()
  list(SORT protos)
  set(${out} ${protos} PARENT_SCOPE)
endfunction()

# librarian_proto_closure(<out var> ROOT <dir> SEEDS <rel or folder>...)
# The seed files and every file they import, directly or not; sorted. Each
# file read is a configure dependency, so a new import is seen by the next
# build.
function(librarian_proto_closure out)
  cmake_parse_arguments(ARG "" "ROOT" "SEEDS" ${ARGN})
  file(GLOB_RECURSE all RELATIVE ${ARG_ROOT} CONFIGURE_DEPENDS ${ARG_ROOT}/*.proto)
  set(pending)
  foreach(rel IN LISTS all)
    _librarian_proto_in(seed ${rel} ${ARG_SEEDS})
    if(seed)
      list(APPEND pending ${rel})
    endif()
  endforeach()
  set(result)
  while(pending)
    list(POP_FRONT pending rel)
    if(rel IN_LIST result OR NOT EXISTS ${ARG_ROOT}/${rel})
      continue()
    endif()
    list(APPEND result ${rel})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_ROOT}/${rel})
    file(STRINGS ${ARG_ROOT}/${rel} imports REGEX "^[ \t]*import[ \t]")
    foreach(line IN LISTS imports)
      if(line MATCHES "\"([^\"]+)\"")
        list(APPEND pending ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endwhile()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# librarian_add_schemas(<target> ROOT <dir> [FILES <rel>...]
#                       [EXCLUDE <rel or folder>...] [LINKS <schemas target>...])
#
# Compiles schema files below ROOT (see librarian_list_protos) into one static
# library; files they import from other schema libraries come through LINKS.
# protoc runs once per file with ROOT as its only import path, so each file's
# registered descriptor name is its path below ROOT, the same text other files
# import it by. Generated code goes to the build tree only.
function(librarian_add_schemas target)
  cmake_parse_arguments(ARG "" "ROOT" "FILES;EXCLUDE;LINKS" ${ARGN})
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
  _librarian_schema_batches(compiled ${target} ${CMAKE_CURRENT_BINARY_DIR}/batches ${sources})
  add_library(${target} STATIC ${compiled})
  add_dependencies(${target} ${target}_headers)
  foreach(linked IN LISTS ARG_LINKS)
    add_dependencies(${target}_headers ${linked}_headers)
  endforeach()
  target_include_directories(${target} SYSTEM PUBLIC ${out_root})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} protobuf::libprotobuf Threads::Threads)
endfunction()

# librarian_add_service_stubs(<target> ROOT <dir> SCHEMAS <schemas target>
#                             [FILES <rel>...] [EXCLUDE <rel or folder>...])
#
# Runs the zmqrpc plugin (target protoc-gen-zmqrpc) beside protoc on every
# schema file below ROOT (see librarian_list_protos) that declares a service,
# and builds the generated stubs ("<file>.zmqrpc.h/.cc", build tree only) into
# one static library over the schemas target (made by librarian_add_schemas
# with the same ROOT, holding those files) and librarian::zmqrpc. The schema files are configure dependencies, so a
# service block added later is picked up by the next build.
function(librarian_add_service_stubs target)
  cmake_parse_arguments(ARG "" "ROOT;SCHEMAS" "FILES;EXCLUDE" ${ARGN})
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  librarian_list_protos(protos ROOT ${ARG_ROOT} FILES ${ARG_FILES} EXCLUDE ${ARG_EXCLUDE})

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
