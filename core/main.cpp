/*
 * Runs core::program_main and returns its result as the process's exit status.
 */
#include "core/program_main.h"

int main() { return core::program_main(); }
