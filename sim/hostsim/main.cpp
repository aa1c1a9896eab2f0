// hostsim: makes, shows, changes and removes simulated hosts, and answers the host
// commands that a host's bin/ wrappers hand to it.
#include <iostream>

#include "hostsim/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hostsim::hostsimMain(args, std::cout, std::cerr);
}
