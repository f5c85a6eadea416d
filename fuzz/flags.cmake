# Compile flags of the libFuzzer build (QUILLO_FUZZ): every library the fuzz
# targets link is built with coverage feedback and the address and
# undefined-behaviour sanitizers.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUILLO_FUZZ needs clang (configure with CC=clang-16 CXX=clang++-16)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# libstdc++ 12 offers <expected> only when __cpp_concepts is 202002L, which
# clang announces from version 19 on, although clang 16 already implements
# what the header needs (conditionally trivial special members). Older
# clangs lack that, so they cannot build this code at all.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "QUILLO_FUZZ needs clang 16 or later (std::expected); found ${CMAKE_CXX_COMPILER_VERSION}")
elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>)
endif()

# Standalone asio looks for clang's coroutines only in their experimental
# form; clang 16 has the standard ones, which asio already uses for g++.
add_compile_definitions(ASIO_HAS_CO_AWAIT=1)
