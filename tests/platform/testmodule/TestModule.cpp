// A shared library for the run-time loading tests.
extern "C" __attribute__((visibility("default"))) int repetora_test_answer() { return 42; }
