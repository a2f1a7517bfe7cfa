# Our own targets: -Wall -Wextra, and a missing return value is an error. Third-party targets
# keep their defaults.
function(lvp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endfunction()
