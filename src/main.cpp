#include <iostream>

#include "version.hpp"

int main() {
    std::cerr << "vorlane_tools " << vorlane::VERSION << ": the command line is not available yet" << std::endl;
    return 1;
}
