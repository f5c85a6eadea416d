# What the sub-builds of third-party libraries share (cmake/windows/deps for
# the Windows build, cmake/linux/deps for the Linux one): each library comes
# from the distribution's source package (apt-get source) and is installed as
# a static library into one prefix. Each sub-build is given:
#   QUILLO_DEPS_SOURCES  where the unpacked source packages are kept
#   QUILLO_DEPS_PREFIX   where the libraries, headers and package files go
#   QUILLO_DEPS_JOBS     parallel jobs of each library's build
# and sets QUILLO_DEPS_CMAKE_ARGS, its platform's arguments of every CMake
# library (compiler, where zlib is ...), before it adds any.
include(ExternalProject)

# quillo_source(<source package> <variable>): the unpacked tree of a source
# package, fetched and unpacked (Debian's patches applied) on first use.
function(quillo_source package var)
  file(GLOB _dirs LIST_DIRECTORIES true "${QUILLO_DEPS_SOURCES}/${package}-[0-9]*")
  list(FILTER _dirs EXCLUDE REGEX "\\.(tar\\..*|dsc|asc|diff\\.gz)$")
  if(NOT _dirs)
    message(STATUS "Fetching the source package ${package}")
    file(MAKE_DIRECTORY ${QUILLO_DEPS_SOURCES})
    execute_process(COMMAND apt-get source -qq ${package}
      WORKING_DIRECTORY ${QUILLO_DEPS_SOURCES} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _dirs LIST_DIRECTORIES true "${QUILLO_DEPS_SOURCES}/${package}-[0-9]*")
    list(FILTER _dirs EXCLUDE REGEX "\\.(tar\\..*|dsc|asc|diff\\.gz)$")
    if(NOT _rc EQUAL 0 OR NOT _dirs)
      message(FATAL_ERROR "apt-get source ${package} failed (is there a deb-src entry? scripts/deps.sh adds one):\n${_err}")
    endif()
    # The unpacked tree is all the build needs.
    file(GLOB _archives "${QUILLO_DEPS_SOURCES}/${package}_*")
    file(REMOVE ${_archives})
  endif()
  list(GET _dirs 0 _dir)
  set(${var} ${_dir} PARENT_SCOPE)
endfunction()

# quillo_cmake_library(<name> SOURCE_DIR <dir> [ARGS <cache arguments...>])
function(quillo_cmake_library name)
  cmake_parse_arguments(L "" "SOURCE_DIR" "ARGS" ${ARGN})
  ExternalProject_Add(${name}
    SOURCE_DIR ${L_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
    CMAKE_ARGS
      -G Ninja
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${QUILLO_DEPS_PREFIX}
      -DBUILD_SHARED_LIBS=OFF
      -DBUILD_TESTING=OFF
      ${QUILLO_DEPS_CMAKE_ARGS} ${L_ARGS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${QUILLO_DEPS_JOBS}
    INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR>
    UPDATE_COMMAND "" PATCH_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# quillo_curl([<TLS and platform arguments...>]): libcurl speaking HTTP and
# HTTPS only, with none of the optional libraries (SSH, LDAP, GSS-API, HTTP/2,
# IDN, public suffixes, brotli, zstd), none of the features that only a
# transfer option the update client never sets would turn on (cookies, forms,
# HSTS and alt-svc caches, DNS over HTTPS, .netrc, digest and NTLM
# authentication, Unix sockets, the option list), neither the curl program
# nor its manual; the TLS library, the certificate authorities and zlib are
# the platform's choice. Its configure step does not try out its many warning
# options one by one (PICKY_COMPILER).
function(quillo_curl)
  quillo_source(curl _curl)
  quillo_cmake_library(curl SOURCE_DIR ${_curl} ARGS
    -DPICKY_COMPILER=OFF -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
    -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_ALTSVC=ON
    -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_NTLM=ON
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_GETOPTIONS=ON
    ${ARGN})
endfunction()

# quillo_libzip(): libzip reading and writing zip archives with deflate
# (zlib); no encryption, no other compressors, no tools, tests or manual.
function(quillo_libzip)
  quillo_source(libzip _zip)
  quillo_cmake_library(zip SOURCE_DIR ${_zip} ARGS
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
endfunction()

# quillo_fmt(): fmt's library, without its documentation and tests.
function(quillo_fmt)
  quillo_source(fmtlib _fmt)
  quillo_cmake_library(fmt SOURCE_DIR ${_fmt} ARGS -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON)
endfunction()
