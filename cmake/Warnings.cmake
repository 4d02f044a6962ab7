# librarian_warnings(<target>): strict warnings for our own code. Generated
# code does not call this.
function(librarian_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(LIBRARIAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
