#pragma once
#include <QObject>
#include <functional>
#include <memory>

namespace tarex::test {

// Runs a widget test on an offscreen display of 1280x800 (a main() calls it): the display is set up
// before the application is made, then `makeTest` makes the test object that QTest runs.
int execOn1280x800(int argc, char* argv[], const std::function<std::unique_ptr<QObject>()>& makeTest);

} // namespace tarex::test
