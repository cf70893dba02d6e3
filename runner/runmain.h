#pragma once

// "cardtool run": a test sequence on units without a window (no QApplication,
// no display). main() hands over here before anything else when the first
// argument is "run"; the arguments are the whole command line.
int RunMain(int argc, char *argv[]);
