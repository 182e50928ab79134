// The application object: reports what a handler lets escape, and hands the
// items a desktop asks it to open to the window.
#pragma once

#include <QApplication>

class TForm1;

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

// Hands the launch arguments after the program's name (the items a desktop
// entry's %F names) to the window, once it is shown. They are read from argv
// as bytes: the toolkit's decoded argument list turns a name that is not
// UTF-8 into another one. Pass argv as the application object left it, with
// the toolkit's own options taken out.
void deliverLaunchArguments(TForm1& window, int argc, char* argv[]);
