#include "base/error.hpp"

#include "base/console.hpp"
#include "base/ipc.hpp"

namespace vorlane {

void print_error(std::string_view message) {
    print_line(message);
    ipc::send_error(message);
}

}  // namespace vorlane
