# What does not build for Windows yet: portable sources still written against
# POSIX calls, and the test programs that need them. The Windows build leaves
# them out; an entry goes as soon as its source builds there.
set(QUILLO_WINDOWS_PENDING_SOURCES)
set(QUILLO_WINDOWS_PENDING_TESTS
  fs_test                   # named pipes (mkfifo)
  thread_test               # pthread_getattr_np
  capture_test              # named pipes (mkfifo)
  image_commands_test       # named pipes (mkfifo)
  window_state_test         # file-size limits (setrlimit)
  install_test              # the update installer's POSIX file calls
  signature_test            # the update fixture starts programs with posix_spawn
  update_http_test          # "
  update_install_test       # "
  update_log_test           # "
  update_task_test          # "
  update_transport_test)    # "
