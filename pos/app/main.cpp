// kv_desk_7100: the point-of-sale program.
#include "pos/app/KvDesk.h"

int main(int argc, char** argv) { return pos::app::win_main(argc, argv); }
