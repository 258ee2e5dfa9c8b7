// The point-of-sale program's entry sequence as a test host: run with a private bus folder, a program
// folder holding its settings and message file, and the form layer's trace and answer script.
#include "pos/app/KvDesk.h"

int main(int argc, char** argv) { return pos::app::win_main(argc, argv); }
