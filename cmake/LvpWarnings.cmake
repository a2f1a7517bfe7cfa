# Warnings are errors in our own code only; third-party targets keep their defaults.
function(lvp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endfunction()
