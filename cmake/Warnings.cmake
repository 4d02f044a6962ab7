# librarian_warnings(<target>): strict warnings for our own code. Generated
# code does not call this.
function(librarian_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(LIBRARIAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# librarian_test_code_warnings(): in the calling directory and below, for
# tests, benchmarks and what they share. GCC 12 and later, optimising, take
# std::string's own copy inlined into their string building for overlapping
# memcpy arguments (-Wrestrict; GCC bug 105651), a false positive inside
# libstdc++ that such code, which builds many strings, meets file after file.
# Only there, only that warning; every target of the directory gets it,
# those made with add_executable of their own too.
macro(librarian_test_code_warnings)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  endif()
endmacro()
