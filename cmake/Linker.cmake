# Every test program links the whole stack, in the sanitized trees with full
# debug information, so GNU ld spends much of a build's time linking the same
# objects again program after program. LLVM's lld (Debian's lld, which
# scripts/setup-debian installs) links them several times faster; without it
# the compiler's default linker is used as before.
option(LIBRARIAN_LLD "Link with LLVM's lld where the compiler can use it" ON)
if(LIBRARIAN_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld librarian_links_with_lld)
  if(librarian_links_with_lld)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
