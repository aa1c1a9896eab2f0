// The port configuration tool.
#include "run/orva_run.h"

int main(int argc, char** argv) { return OrvaProgramEntry(argc, argv); }
