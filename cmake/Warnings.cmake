# Every target of ours gets the same warning set; rackline_warnings is linked privately.
add_library(rackline_warnings INTERFACE)
target_compile_options(rackline_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
if(RACKLINE_WERROR)
  target_compile_options(rackline_warnings INTERFACE -Werror)
endif()
if(RACKLINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# Deterministic physics: never let the compiler reassociate floating point.
add_compile_options(-fno-fast-math -ffp-contract=off)
