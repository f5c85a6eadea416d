// The executable's entry: everything happens in program_main.
#include "src/lib.h"

int main(int argc, char** argv) { return quillo::program_main(argc, argv); }
