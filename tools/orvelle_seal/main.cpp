#include <iostream>
#include <string>
#include <vector>

#include "seal_commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return orvelle::seal_tool::run(args, std::cout, std::cerr);
}
