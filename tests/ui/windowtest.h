// Shared helpers of the window tests: a main() that uses the program's own
// application object, ways to reach the controls, and guards that put what a
// test replaced back however the test ends.
#pragma once

#include "application.h"
#include "errorbox.h"
#include "tform1.h"

#include <QtTest>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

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

// Bytes as QtTest can compare and print them.
inline QByteArray b(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

// Gives a variable another value for one scope.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& target, T value)
        : target_(target)
        , saved_(std::exchange(target, std::move(value)))
    {
    }
    ~ScopedValue() { target_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target_;
    T saved_;
};

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Puts a folder into the field and clicks Scan, as a user would.
inline void scanFolder(TForm1& form, const std::string& folder)
{
    form.editPath->setDirectory(folder);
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
