# Sanitizers apply to every target, generated code included: a memory fault in
# a parser we call is as much our problem as one in our own code.
if(LIBRARIAN_SANITIZE AND LIBRARIAN_TSAN)
  message(FATAL_ERROR "LIBRARIAN_SANITIZE and LIBRARIAN_TSAN cannot be combined")
endif()

if(LIBRARIAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LIBRARIAN_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  if(LIBRARIAN_TSAN)
    message(FATAL_ERROR "LIBRARIAN_FUZZ cannot be combined with LIBRARIAN_TSAN")
  endif()
endif()

if(LIBRARIAN_SANITIZE)
  # With LIBRARIAN_FUZZ too, the fuzz targets share this tree's libraries:
  # fuzz/ adds libFuzzer's coverage to the libraries they read with.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(LIBRARIAN_FUZZ)
  # A tree of its own: fuzz/ instruments our own libraries and its targets
  # itself; generated schemas and build tools stay plain, which keeps it short.
  # Build tools link the instrumented libraries too.
  add_link_options(-fsanitize=address,undefined)
elseif(LIBRARIAN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # GCC announces ThreadSanitizer with __SANITIZE_THREAD__, clang 14 only
  # through __has_feature: code that marks hand-overs for it checks the GCC
  # name, so a clang tree names it too.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_definitions(__SANITIZE_THREAD__=1)
  endif()
endif()

# Sanitized trees are test trees, and every test program links the whole
# stack with the sanitizers' data: with full debug information, gigabytes and
# much of the compile time. A sanitizer's report needs only file and line, so
# LIBRARIAN_LINE_TABLES=ON (scripts/test) keeps just the line tables;
# otherwise compressed debug sections (debuggers and the sanitizers'
# symbolizer read them as they are) take about a third off. Position-dependent
# programs need no run-time relocation for each of UBSan's descriptors.
option(LIBRARIAN_LINE_TABLES "Sanitized trees: line tables only as debug information" OFF)
if(LIBRARIAN_SANITIZE OR LIBRARIAN_TSAN)
  if(LIBRARIAN_LINE_TABLES)
    # After the build type's -g, so this one wins.
    add_compile_options($<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
  else()
    add_compile_options(-gz)
    add_link_options(-gz)
  endif()
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
