# Every target of ours gets the same warning set; rackline_warnings is linked privately.
add_library(rackline_warnings INTERFACE)
target_compile_options(rackline_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
if(RACKLINE_WERROR)
  target_compile_options(rackline_warnings INTERFACE -Werror)
endif()
# GCC 12 reports std::string concatenation inlined at -O3 as an overlapping copy (GCC bug
# 105329): the warning is wrong there, and it is off for that compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(rackline_warnings INTERFACE -Wno-restrict)
endif()
if(RACKLINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RACKLINE_TSAN)
  if(RACKLINE_SANITIZE)
    message(FATAL_ERROR "RACKLINE_TSAN and RACKLINE_SANITIZE cannot share a build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Deterministic physics: never let the compiler reassociate floating point.
add_compile_options(-fno-fast-math -ffp-contract=off)
