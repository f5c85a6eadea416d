# The Linux build's libcurl, libzip and fmt: static, with only what the program
# uses, compiled by the sub-build in deps/ at configure time into one folder
# that every Linux build tree of the checkout shares (built once; later runs
# find them built). The distribution's shared libcurl would load a dozen
# libraries into the process that the program never calls (LDAP, RTMP, SSH,
# GnuTLS and what that needs ...), and its libzip more. They keep the target
# names the rest of the tree links; what they need of the system is zlib,
# shared, and mbedTLS, from its static archives.
set(QUILLO_LINUX_DEPS_DIR ${PROJECT_SOURCE_DIR}/build/linux-deps CACHE PATH
    "Where the Linux build keeps the unpacked source packages and the libraries built from them")

include(${CMAKE_CURRENT_LIST_DIR}/../deps/build_deps.cmake)
# Both side by side: curl's configure step, most of its time, runs its checks
# one after another, which leaves room for all of libzip.
quillo_build_deps("Linux libraries" ${CMAKE_CURRENT_LIST_DIR}/deps ${QUILLO_LINUX_DEPS_DIR} 2)

find_package(ZLIB REQUIRED)
# CURL::libcurl, with its mbedTLS and zlib (curl's own package file).
find_package(CURL REQUIRED CONFIG PATHS ${QUILLO_DEPS_PREFIX} NO_DEFAULT_PATH)
quillo_deps_library(PkgConfig::ZIP libzip.a LINK ZLIB::ZLIB)
# fmt::fmt, its archive (the top-level find_package(fmt) finds this one); a
# tree configured before fmt was built here forgets the system's.
if(fmt_DIR AND NOT fmt_DIR MATCHES "^${QUILLO_DEPS_PREFIX}/")
  unset(fmt_DIR CACHE)
endif()
find_package(fmt REQUIRED CONFIG PATHS ${QUILLO_DEPS_PREFIX} NO_DEFAULT_PATH)

# libsodium from the system's static archive: the signature check's few
# functions join the program, not the whole shared library.
find_library(QUILLO_SODIUM_ARCHIVE NAMES libsodium.a REQUIRED)
find_path(QUILLO_SODIUM_INCLUDE sodium.h REQUIRED)
add_library(PkgConfig::SODIUM STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  IMPORTED_LOCATION ${QUILLO_SODIUM_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES ${QUILLO_SODIUM_INCLUDE}
  INTERFACE_LINK_LIBRARIES Threads::Threads)
