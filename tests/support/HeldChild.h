#pragma once
// A job run in a child process of a test, stopped at a place it reaches: killed there, or held until
// the test lets it go on.
#include <QProcess>
#include <QString>

namespace tarex::test {

// In the child: when `reached` begins with one of `places` (separated by ";"), each place once (a step
// and a place of a progress line may begin alike), the process is killed there; with `held` named it
// says so instead by writing that file, and waits until the test takes it away.
void stopAt(const QString& reached, const QString& places, const QString& held);

// In the test: whether the child holds at its next place (the file `held` is there), waited for while
// it runs, up to two minutes.
bool childHolds(const QProcess& child, const QString& held);

} // namespace tarex::test
