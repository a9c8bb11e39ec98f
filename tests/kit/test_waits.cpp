// The kit's background run and blocked wait: a finished run is handed back on the
// window thread, a stopped or dropped one never is, and the blocked wait drops
// input, repaints, and ends on Escape only where it may.
#include "kit/Background.h"
#include "kit/Busy.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

class TestWaits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The end comes on the window thread, after the work, once.
    void finishedOnTheWindowThread() {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        QThread *finishedOn = nullptr;
        int calls = 0;
        TBackground_Run run([ran](const std::atomic<bool> &) { ran->store(true); },
                            [&] {
                                finishedOn = QThread::currentThread();
                                ++calls;
                            });
        QTRY_COMPARE(calls, 1);
        QVERIFY(ran->load());
        QVERIFY(run.Done());
        QCOMPARE(finishedOn, QCoreApplication::instance()->thread());
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // Stopped, or dropped by its owner: the work sees the stop, and its end is
    // never handed back, even when it comes later.
    void stoppedOrDroppedNeverFinishes_data() {
        QTest::addColumn<bool>("drop");
        QTest::newRow("stopped") << false;
        QTest::newRow("dropped") << true;
    }
    void stoppedOrDroppedNeverFinishes() {
        QFETCH(bool, drop);
        auto sawStop = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        bool finished = false;
        auto run = std::make_unique<TBackground_Run>(
            [sawStop, ended](const std::atomic<bool> &stop) {
                while (!stop.load())
                    QThread::msleep(1);
                sawStop->store(true);
                QThread::msleep(30); // ends after its owner gave up on it
                ended->store(true);
            },
            [&] { finished = true; });
        if (drop) {
            run.reset();
        } else {
            run->Stop();
            QVERIFY(run->Stopped());
        }
        QTRY_VERIFY(ended->load());
        QTest::qWait(50);
        QVERIFY(sawStop->load());
        QVERIFY(!finished);
    }

    // A handler that starts another run, or ends its own, is safe.
    void handlerStartsAnother() {
        std::unique_ptr<TBackground_Run> first, second;
        int seconds = 0;
        first = std::make_unique<TBackground_Run>([](const std::atomic<bool> &) {},
                                                  [&] {
                                                      first.reset();
                                                      second = std::make_unique<TBackground_Run>(
                                                          [](const std::atomic<bool> &) {},
                                                          [&] { ++seconds; });
                                                  });
        QTRY_COMPARE(seconds, 1);
        QVERIFY(!first);
    }

    // The blocked wait: input is dropped, the progress is told, and Escape ends it
    // only when it may; a wait that cannot be stopped runs to its end.
    void blockedWait_data() {
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("Escape ends it") << true;
        QTest::newRow("Escape is dropped") << false;
    }
    void blockedWait() {
        QFETCH(bool, stoppable);
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        bool done = false;
        QTimer::singleShot(300, [&] { done = true; });
        // Typed during the wait: a spontaneous key would be dropped; Escape is
        // looked at whatever sends it.
        QTimer::singleShot(50, [&] { QTest::keyClick(&edit, Qt::Key_Escape); });
        int progress = 0;
        bool activeInside = false;
        const bool ended = Wait_Blocked([&] { return done; },
                                        [&](qint64) {
                                            ++progress;
                                            activeInside = TBusy_Input_Block::Active();
                                        },
                                        stoppable ? Wait_Stop::Escape_Stops : Wait_Stop::Never);
        QCOMPARE(ended, !stoppable);
        QCOMPARE(done, !stoppable);
        QVERIFY(progress > 0);
        QVERIFY(activeInside);
        QVERIFY(!TBusy_Input_Block::Active());
        QTRY_VERIFY(done); // the timer still fires
    }
};

QTEST_MAIN(TestWaits)
#include "test_waits.moc"
