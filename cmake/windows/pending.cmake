# What does not build or pass for Windows yet: portable sources still written
# against POSIX calls, and the test programs that need them or expect POSIX
# paths. The Windows build leaves them out; an entry goes as soon as it builds
# and passes there.
set(QUILLO_WINDOWS_PENDING_SOURCES)
set(QUILLO_WINDOWS_PENDING_TESTS
  update_http_test)         # wine's TLS layer checks no server certificate against
                            # the system's authorities: an untrusted one is accepted
