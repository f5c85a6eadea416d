# What does not build or pass for Windows yet: portable sources still written
# against POSIX calls, and the test programs that need them or expect POSIX
# paths. The Windows build leaves them out; an entry goes as soon as it builds
# and passes there.
set(QUILLO_WINDOWS_PENDING_SOURCES)
set(QUILLO_WINDOWS_PENDING_TESTS
  install_test              # the update fixture starts its server with posix_spawn
  signature_test            # "
  update_http_test          # "
  update_install_test       # "
  update_log_test           # "
  update_task_test          # "
  update_transport_test)    # "
