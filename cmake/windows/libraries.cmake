# The Windows build's third-party libraries: compiled for Windows by the
# sub-build in deps/ (at configure time, once; later runs find them built) and
# offered under the target names the Linux build gets from pkg-config, so the
# rest of the tree links the same names on every platform.
set(QUILLO_WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Where the Windows build keeps the unpacked source packages and the libraries built from them")
# The ICU data the program uses: the UTS 46 mapping of host names (the
# normalisation and character properties it needs are built into the library).
set(QUILLO_ICU_DATA_ITEMS "uts46.nrm")

include(${CMAKE_CURRENT_LIST_DIR}/pending.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/../deps/build_deps.cmake)
cmake_path(ABSOLUTE_PATH CMAKE_TOOLCHAIN_FILE BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE _toolchain)
if(NOT EXISTS ${_toolchain})
  cmake_path(ABSOLUTE_PATH CMAKE_TOOLCHAIN_FILE BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _toolchain)
endif()
string(REPLACE ";" "\\;" _icu_items "${QUILLO_ICU_DATA_ITEMS}")
# One library at a time: most keep every core busy on their own.
quillo_build_deps("Windows libraries" ${CMAKE_CURRENT_LIST_DIR}/deps ${QUILLO_WINDOWS_DEPS_DIR} 1
  -DQUILLO_TOOLCHAIN_FILE=${_toolchain}
  -DQUILLO_MINGW_TRIPLE=${QUILLO_MINGW_TRIPLE}
  -DQUILLO_DEPS_TESTS=${QUILLO_TESTS}
  "-DQUILLO_ICU_DATA_ITEMS=${_icu_items}"
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
set(_prefix ${QUILLO_DEPS_PREFIX})

list(APPEND CMAKE_FIND_ROOT_PATH ${_prefix})
list(APPEND CMAKE_PREFIX_PATH ${_prefix})
# Header-only libraries (asio) are found as on Linux, in the include folder.
include_directories(SYSTEM ${_prefix}/include)
# Windows 10 is the oldest system the program runs on.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)
# Programs carry their C++ runtime, so they run where no mingw-w64 DLLs are.
add_link_options(-static)
# Links go to LLD where it is installed (cmake/windows/link-with-lld.sh says
# why); the GNU linker of the toolchain otherwise.
find_program(QUILLO_LLD NAMES ld.lld)
if(QUILLO_LLD)
  message(STATUS "Windows programs are linked by ${QUILLO_LLD}")
  add_link_options("SHELL:-wrapper ${CMAKE_CURRENT_LIST_DIR}/link-with-lld.sh,${QUILLO_LLD}")
endif()
# Every program links every library statically, and their debug sections make
# each test program some 80 MB: links keep them only on request.
option(QUILLO_WINDOWS_DEBUG_INFO "Keep debug information in the Windows programs" OFF)
if(NOT QUILLO_WINDOWS_DEBUG_INFO)
  # Nor are they made: -g0 comes after the build type's -g.
  add_compile_options(-g0)
  add_link_options(-Wl,--strip-debug)
endif()

set(_zlib /usr/${QUILLO_MINGW_TRIPLE}/lib/libz.a)
quillo_deps_library(PkgConfig::ICU libicuuc.a DEFINES U_STATIC_IMPLEMENTATION)
quillo_deps_library(PkgConfig::SODIUM libsodium.a DEFINES SODIUM_STATIC)
quillo_deps_library(PkgConfig::ZIP libzip.a DEFINES ZIP_STATIC LINK ${_zlib})
quillo_deps_library(PkgConfig::PNG libpng16.a LINK ${_zlib})
quillo_deps_library(PkgConfig::PCRE2 libpcre2-8.a DEFINES PCRE2_STATIC)

# The third-party archives once more at the end of every link line, then the
# system's libraries they and asio need: where a library of the program's own
# group (platform/CMakeLists.txt) lands after the archives it calls, the
# linker still finds them, as it finds shared libraries wherever they are on
# Linux. Archives only give what is still missing, so nothing comes twice.
set(_tail)
foreach(_a libpcre2-8.a libicuuc.a libcurl.a libsodium.a libzip.a libpng16.a libfmt.a)
  string(APPEND _tail " \"${_prefix}/lib/${_a}\"")
endforeach()
string(APPEND _tail " \"${_zlib}\" -lwinmm -lcrypt32 -lbcrypt -lws2_32 -lmswsock")
set(CMAKE_CXX_STANDARD_LIBRARIES "${_tail} ${CMAKE_CXX_STANDARD_LIBRARIES}")
