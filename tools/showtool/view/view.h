// showtool view: the live viewer, a window that plays a show with its song under the author's
// control (view_command.cpp).
#pragma once

int runViewCommand(int argc, char** argv);
