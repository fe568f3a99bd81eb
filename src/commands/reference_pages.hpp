#pragma once

#include <string>

namespace vorlane {

// The manual page vorlane_tools(1), in roff, made from the registered commands and their help texts.
std::string manual_page();

// A bash completion script for every command and option of the registry, with the choices of options
// that have them and file names for options that take a value.
std::string bash_completion();

}  // namespace vorlane
