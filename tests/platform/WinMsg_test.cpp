/*
 * Checks the two ways to hand a message to a receiver: SendMessage gives back the handler's
 * result, PostMessage queues the message and returns at once. The receivers live on the main
 * thread and get messages from a worker only while that thread processes events, so waitFor both
 * waits and lets the handlers run. Workers report through atomics, and each is joined before its
 * test ends, since it uses the test's local variables.
 */
#include "platform/WinMsg.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace corvane;

TEST(WinMsg, SendFromWorkerReturnsOnlyAfterMainThreadHandled) {
    std::atomic<bool> handled{false};
    std::atomic<bool> handledOnMain{false};
    // The result combines wParam and the attached data, 20 * 2 + 2 = 42, so it shows that both
    // arrived and that the value travelled back to the worker.
    FunctionReceiver r([&](const WinMessage &m) -> intptr_t {
        handledOnMain = QThread::currentThread() == qApp->thread();
        handled = true;
        return m.wParam * 2 + std::any_cast<int>(m.data);
    });
    std::atomic<bool> sendDone{false};
    std::atomic<intptr_t> result{0};
    std::atomic<bool> handledWhenReturned{false};
    std::thread worker([&] {
        result = SendMessage(&r, WM_DECODER, 20, 0, 2);
        handledWhenReturned = handled.load();
        sendDone = true;
    });
    // Without event processing on the main thread the worker cannot return.
    QThread::msleep(50);
    EXPECT_FALSE(sendDone.load());
    EXPECT_FALSE(handled.load());
    // This has to come before join: joining first would block the main thread while the worker
    // waits for it to handle the message, and neither would go on.
    ASSERT_TRUE(test::waitFor([&] { return sendDone.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(handledWhenReturned.load());
    EXPECT_TRUE(handledOnMain.load());
    EXPECT_EQ(result.load(), 42);
}

TEST(WinMsg, SendOnReceiversOwnThreadIsDirectAndNests) {
    FunctionReceiver inner([](const WinMessage &m) -> intptr_t { return m.wParam + 1; });
    // The outer handler sends again while it is being handled: 4 goes in, the inner one returns 5,
    // the outer one 50. A queued send would hang here, as nothing processes events.
    FunctionReceiver outer([&](const WinMessage &m) -> intptr_t { return SendMessage(&inner, 1, m.wParam, 0) * 10; });
    EXPECT_EQ(SendMessage(&outer, 1, 4, 0), 50);
}

TEST(WinMsg, PostDoesNotWaitAndKeepsOrder) {
    QList<intptr_t> seen;
    FunctionReceiver r([&](const WinMessage &m) -> intptr_t {
        seen.append(m.wParam);
        return 0;
    });
    for (int i = 0; i < 5; ++i) PostMessage(&r, WM_USER, i, 0);
    // Even on the receiver's own thread a posted message is not handled inside the call.
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (QList<intptr_t>{0, 1, 2, 3, 4}));
}

TEST(WinMsg, PostFromWorkerCarriesDataByValue) {
    QString got;
    FunctionReceiver r([&](const WinMessage &m) -> intptr_t {
        got = std::any_cast<QString>(m.data);
        return 0;
    });
    std::thread worker([&] {
        QString text = QStringLiteral("<NUOVO_GIRO>");
        PostMessage(&r, WM_TESTO_RETE, 0, 0, text);
        // Changed after posting and gone when the worker ends, so the handler can get the first
        // text only from a copy.
        text = QStringLiteral("changed");
    });
    worker.join();
    ASSERT_TRUE(test::waitFor([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringLiteral("<NUOVO_GIRO>"));
}

TEST(WinMsg, CancelReleasesAWaitingSender) {
    FunctionReceiver r([](const WinMessage &) -> intptr_t { return 1; });
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] {
        result = SendMessage(&r, WM_USER, 0, 0, {}, &cancel);
        done = true;
    });
    cancel = true;  // the main thread processes no events meanwhile
    worker.join();
    EXPECT_TRUE(done.load());
    // Zero comes from the cancelled send: the handler would have returned 1, and -1 is the
    // starting value.
    EXPECT_EQ(result.load(), 0);
    test::waitFor([] { return false; }, 20);  // let the queued call run harmlessly
}
