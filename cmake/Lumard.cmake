# Shared build helpers.

set(LUMARD_WARNINGS -Wall -Wextra)
set(LUMARD_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(LUMARD_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

function(lumard_add_layer dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Sources of a layer: every .cpp in its module folders (one folder per module),
# so a new module needs no build change.
function(lumard_glob_sources out root)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(lumard_target_defaults target)
  target_compile_options(${target} PRIVATE ${LUMARD_WARNINGS})
endfunction()

# The standard headers most sources include, precompiled once per library:
# about a quarter of a source's compile time. Only the standard library, so
# that no source comes to lean on a project header it does not include.
function(lumard_precompile_std target)
  target_precompile_headers(${target} PRIVATE <algorithm> <array> <atomic> <cmath> <cstdint> <cstring>
    <functional> <limits> <map> <memory> <mutex> <optional> <span> <string> <string_view>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)
endfunction()

# A developer program or benchmark: built by `lumard-developer-programs`, not
# by `all`.
function(lumard_developer_program target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  add_dependencies(lumard-developer-programs ${target})
endfunction()

# Sanitized copies compile at -O1: the checks need no more, and -O2 nearly
# doubles their compile time.
function(lumard_sanitize target)
  target_compile_options(${target} PRIVATE ${LUMARD_SANITIZER_FLAGS} -O1)
  target_link_options(${target} PRIVATE ${LUMARD_SANITIZER_FLAGS})
endfunction()

function(lumard_sanitize_threads target)
  target_compile_options(${target} PRIVATE ${LUMARD_TSAN_FLAGS} -O1)
  target_link_options(${target} PRIVATE ${LUMARD_TSAN_FLAGS})
endfunction()
