// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Start-up: the application object, the one window, the event loop. The only
// arguments read are the items a desktop opens the program on (a desktop
// entry's %F), which go to the window once it is shown.
#include "application.h"
#include "folder.h"
#include "tform1.h"

int main(int argc, char* argv[])
{
    // A scan of a wide tree is not to be held back by a limit of open files
    // kept low for old programs.
    pairsweep::raiseOpenFileLimit();
    // Takes the toolkit's own options (-platform, -style, ...) out of argv.
    Application application(argc, argv);
    TForm1 window;
    deliverLaunchArguments(window, argc, argv);
    window.show();
    return application.exec();
}
