#include "base/error.hpp"

#include <iostream>

#include "base/ipc.hpp"

namespace vorlane {

void print_error(std::string_view message) {
    std::cout << message << std::endl;
    ipc::send_error(message);
}

}  // namespace vorlane
