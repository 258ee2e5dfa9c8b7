// kv_desk_7100's entry sequence: the application, the forms in their order, the start-up, the second
// load of the language files and the message loop.
#pragma once

namespace pos::app {

// The exit status.
int win_main(int argc, char** argv);

}  // namespace pos::app
