// The login's answer to a wrong password for a user ID that names a user and for one that names
// none, at the program's own hashing cost: the unknown ID is to answer within 20% of the known one's
// time, so that the time does not tell which IDs exist. Printed; run by hand:
//   build/bench/bench_login [--rounds=20]
#include "catalog/FirmRegistry.h"
#include "catalog/Users.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarex;

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 20;
    for (const QString& a : app.arguments())
        if (a.startsWith(QStringLiteral("--rounds=")))
            rounds = std::max(1, a.mid(9).toInt());
    QTemporaryDir home;
    qputenv("TAREX_HOME", home.path().toUtf8());
    auto reg = openRegistry();
    addUser(*reg, QStringLiteral("KNOWN"), QStringLiteral("RIGHTPW"), 3);

    // Each try two minutes after the last, so that no wait holds it up: every one is checked.
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<double> known, unknown;
    for (int i = 0; i < rounds; ++i)
        for (const bool isKnown : {true, false}) {
            now = now.addSecs(120);
            QElapsedTimer t;
            t.start();
            const LoginCheck c = checkCredentials(*reg, isKnown ? QStringLiteral("KNOWN") : QStringLiteral("NOBODY"),
                                                  QStringLiteral("WRONGPW"), now);
            (isKnown ? known : unknown).push_back(t.nsecsElapsed() / 1e6);
            if (c.outcome != LoginOutcome::WrongCredentials) {
                std::fprintf(stderr, "a try was not checked\n");
                return 1;
            }
        }
    const double k = median(known), u = median(unknown);
    const double ratio = k > 0 ? u / k : 0;
    std::printf("wrong password, %d rounds, median ms: known ID %.2f, unknown ID %.2f, unknown/known %.2f\n", rounds, k,
                u, ratio);
    const bool met = ratio >= 0.8 && ratio <= 1.2;
    std::printf("goal: unknown ID within 20%% of a known one's time: %s\n", met ? "met" : "NOT met");
    return 0;
}
