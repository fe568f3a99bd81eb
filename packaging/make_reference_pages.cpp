// Writes the manual page and the bash completion script of vorlane_tools, both made from its command
// registry, so neither can drift from the program's own help.
// Usage: make_reference_pages MANUAL_PAGE COMPLETION_SCRIPT

#include <exception>
#include <iostream>

#include "base/file_io.hpp"
#include "commands/reference_pages.hpp"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: make_reference_pages MANUAL_PAGE COMPLETION_SCRIPT\n";
        return 2;
    }
    try {
        vorlane::write_file_atomically(argv[1], vorlane::manual_page(), false, 0644);
        vorlane::write_file_atomically(argv[2], vorlane::bash_completion(), false, 0644);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
