# How the third-party libraries are linked.
#
# KARU_STATIC_LIBS (the default outside sanitizer and fuzz trees) links libcurl, yaml-cpp, {fmt}
# and the C++ runtime into the executables, so an agent process maps only the code it uses:
# Debian's shared libcurl alone loads some twenty further libraries (LDAP, RTMP with GnuTLS, SSH,
# Kerberos) and with the shared C++ runtime and yaml-cpp made up more than a third of the agent's
# resident memory. OpenSSL, nghttp2, zlib, brotli, zstd, libidn2 and libpsl stay shared, so their
# security updates reach the agent with the system's. Sanitizer and fuzz trees link everything
# shared. The pieces the static link needs live in src/static_link.
#
# Targets: karu::curl, karu::yaml, karu::fmt; karu_link_shipped_executable(target order_file).

if(KARU_SANITIZE OR KARU_FUZZ)
  set(_karu_static_default OFF)
else()
  set(_karu_static_default ON)
endif()
option(KARU_STATIC_LIBS "Link libcurl, yaml-cpp, fmt and the C++ runtime statically" ${_karu_static_default})

add_library(karu_curl INTERFACE)
add_library(karu_yaml INTERFACE)
add_library(karu_fmt INTERFACE)
add_library(karu::curl ALIAS karu_curl)
add_library(karu::yaml ALIAS karu_yaml)
add_library(karu::fmt ALIAS karu_fmt)

if(KARU_STATIC_LIBS)
  # Optimised for size: every page of code the agent runs stays resident for its lifetime, and its
  # work is waiting on the network and on child processes, not computing.
  set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
  add_compile_options(-ffunction-sections -fdata-sections)
  # LLVM's linker: it decides which shared libraries are needed after dropping unused sections
  # (GNU ld keeps libm for references in code it then discards), and it can lay out functions in a
  # given order (karu_link_shipped_executable). Compact relative relocations: the loader reads a few
  # hundred bytes instead of a table of some 200 KB at every start.
  find_program(KARU_LLD NAMES ld.lld PATHS /usr/lib/llvm-16/bin NO_DEFAULT_PATH REQUIRED)
  get_filename_component(_lld_dir ${KARU_LLD} DIRECTORY)
  add_link_options(-fuse-ld=lld -B${_lld_dir} -Wl,--gc-sections -Wl,--as-needed -Wl,-z,pack-relative-relocs)

  find_library(KARU_CURL_ARCHIVE NAMES libcurl.a REQUIRED)
  set(_curl_deps)
  foreach(_lib nghttp2 idn2 psl zstd brotlidec z)
    find_library(KARU_LIB_${_lib} NAMES ${_lib} REQUIRED)
    list(APPEND _curl_deps ${KARU_LIB_${_lib}})
  endforeach()
  add_subdirectory(${PROJECT_SOURCE_DIR}/src/static_link ${PROJECT_BINARY_DIR}/src/static_link)
  target_link_libraries(karu_curl INTERFACE
    ${KARU_CURL_ARCHIVE} karu_curl_unused_protocols ${_curl_deps} OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
  target_include_directories(karu_curl INTERFACE ${CURL_INCLUDE_DIRS})

  find_library(KARU_YAML_ARCHIVE NAMES libyaml-cpp.a REQUIRED)
  get_target_property(_yaml_inc yaml-cpp INTERFACE_INCLUDE_DIRECTORIES)
  target_link_libraries(karu_yaml INTERFACE ${KARU_YAML_ARCHIVE})
  if(_yaml_inc)
    target_include_directories(karu_yaml INTERFACE ${_yaml_inc})
  endif()

  target_link_libraries(karu_fmt INTERFACE karu_fmt_library)
else()
  target_link_libraries(karu_curl INTERFACE CURL::libcurl)
  target_link_libraries(karu_yaml INTERFACE yaml-cpp)
  target_link_libraries(karu_fmt INTERFACE fmt::fmt)
endif()

# For the shipped executables: the C++ runtime linked statically (test and benchmark programs that
# link shared C++ libraries keep the shared one), and the functions order_file names (one symbol
# per line) placed together at the start of the code, in the file's order. The agent's file lists
# what start-up and a monitoring cycle run, so those few hundred kilobytes share pages instead of
# touching pages all over the executable, each of which then stays resident. Names missing from
# the build are skipped; scripts/update-function-order.sh rewrites the file from a profiled run.
function(karu_link_shipped_executable target order_file)
  if(KARU_STATIC_LIBS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      -Wl,--symbol-ordering-file=${order_file} -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file})
  endif()
endfunction()
