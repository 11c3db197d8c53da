// The baseline of the batch tool's peak memory: a C++ program that only starts, with the
// standard streams set up, and ends.
#include <iostream>

int main() {
  return std::cout ? 0 : 1;
}
