// Shared helpers of the window tests: a main() that uses the program's own
// application object, and ways to reach the controls.
#pragma once

#include "application.h"
#include "errorbox.h"
#include "tform1.h"

#include <QtTest>

#include <string>

#define WINDOW_TEST_MAIN(TestClass)                 \
    int main(int argc, char* argv[])                \
    {                                               \
        Application application(argc, argv);       \
        TestClass test;                             \
        return QTest::qExec(&test, argc, argv);     \
    }

inline QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Puts a folder into the field and clicks Scan, as a user would.
inline void scanFolder(TForm1& form, const std::string& folder)
{
    form.editPath->setDirectory(q(folder));
    QTest::mouseClick(form.Scan, Qt::LeftButton);
}

// The rows of the file list as the view shows them.
inline QStringList listedRows(TForm1& form)
{
    QStringList rows;
    QAbstractItemModel* model = form.lbFiles->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}
