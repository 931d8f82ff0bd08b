#include <gtest/gtest.h>

#include <cstdlib>

// Every test runs headless: no display, sound through the virtual card.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("REPETORA_AUDIO", "virtual", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
