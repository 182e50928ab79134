// Start-up: the application object, the one window, the event loop.
#include "errorbox.h"
#include "tform1.h"

int main(int argc, char* argv[])
{
    Application application(argc, argv);
    TForm1 window;
    window.show();
    return application.exec();
}
