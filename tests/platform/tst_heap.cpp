// The threads kept with heaps of their own: works run on them while they are free, on threads of
// their own past that, and every kept thread is free again once its work has ended.
#include "platform/Heap.h"

#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace tarex;

namespace {

// Runs `n` works at once (each waits until all have started), and gives the threads they ran on.
std::set<std::thread::id> threadsOfWorksAtOnce(int n)
{
    std::mutex m;
    std::condition_variable allStarted;
    int started = 0;
    std::set<std::thread::id> ids;
    std::vector<HeapThread> works;
    for (int i = 0; i < n; ++i)
        works.emplace_back([&] {
            std::unique_lock lock(m);
            ids.insert(std::this_thread::get_id());
            ++started;
            allStarted.notify_all();
            allStarted.wait(lock, [&] { return started == n; });
        });
    for (HeapThread& w : works)
        w.join();
    return ids;
}

} // namespace

class TstHeap : public QObject {
    Q_OBJECT
private slots:
    void worksRunOnKeptThreadsWhileFree();
    void joinWaitsForTheWork();
};

void TstHeap::worksRunOnKeptThreadsWhileFree()
{
    shareHeapAmongThreads(false); // the embedded database's setting: the kept threads start
    QTRY_COMPARE_WITH_TIMEOUT(HeapThread::keptIdle(), kReadyThreadHeaps, 30000);

    const std::set<std::thread::id> kept = threadsOfWorksAtOnce(kReadyThreadHeaps);
    QCOMPARE(int(kept.size()), kReadyThreadHeaps);
    QCOMPARE(HeapThread::keptIdle(), kReadyThreadHeaps);
    // The same threads again, one work after another too.
    QCOMPARE(threadsOfWorksAtOnce(kReadyThreadHeaps), kept);
    for (int i = 0; i < 3; ++i) {
        std::thread::id ranOn;
        HeapThread([&ranOn] { ranOn = std::this_thread::get_id(); }).join();
        QVERIFY(kept.count(ranOn));
    }

    // More works at once than kept threads: the rest on threads of their own, and the kept ones free
    // again after.
    const std::set<std::thread::id> more = threadsOfWorksAtOnce(kReadyThreadHeaps + 2);
    QCOMPARE(int(more.size()), kReadyThreadHeaps + 2);
    int onKept = 0;
    for (const std::thread::id& id : more)
        onKept += kept.count(id) ? 1 : 0;
    QCOMPARE(onKept, kReadyThreadHeaps);
    QCOMPARE(HeapThread::keptIdle(), kReadyThreadHeaps);
    QCOMPARE(threadsOfWorksAtOnce(kReadyThreadHeaps), kept);

    // Called again (another firm on the embedded database): no more threads kept.
    shareHeapAmongThreads(false);
    QCOMPARE(HeapThread::keptIdle(), kReadyThreadHeaps);
}

void TstHeap::joinWaitsForTheWork()
{
    // On a kept thread and on one of its own (all kept ones busy) alike; a thread destroyed unjoined
    // waits too, and one moved from leaves nothing to wait for.
    std::mutex m;
    std::condition_variable opened;
    bool gate = false;
    std::atomic<int> ended{0};
    const auto work = [&] {
        std::unique_lock lock(m);
        opened.wait(lock, [&] { return gate; });
        ++ended;
    };
    {
        std::vector<HeapThread> works;
        for (int i = 0; i < kReadyThreadHeaps + 1; ++i)
            works.emplace_back(work);
        HeapThread moved(std::move(works.back()));
        QVERIFY(!works.back().joinable());
        QVERIFY(moved.joinable());
        QCOMPARE(ended.load(), 0);
        {
            const std::lock_guard lock(m);
            gate = true;
        }
        opened.notify_all();
        moved.join();
        QVERIFY(!moved.joinable());
        works.front().join();
        QVERIFY(ended.load() >= 2);
    } // the rest waited for here
    QCOMPARE(ended.load(), kReadyThreadHeaps + 1);
}

QTEST_GUILESS_MAIN(TstHeap)
#include "tst_heap.moc"
