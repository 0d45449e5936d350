/*
 * Checks that the test runs in a network namespace of its own, by making a loopback TCP connection
 * on a fixed port and then, once setupBroadcastNetwork has succeeded, sending one UDP broadcast
 * from one socket to another and comparing the bytes received.
 */
#include "tests/support/testenv.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace corvane;

// The namespace of a *Netns suite has its own loopback: a fixed port is free there.
TEST(TestEnvNetns, OwnNamespaceHasLoopbackAndBroadcast) {
    ASSERT_TRUE(test::inOwnNetns());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 6634));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, 6634);
    ASSERT_TRUE(test::waitFor([&] { return server.hasPendingConnections(); }));

    ASSERT_TRUE(test::setupBroadcastNetwork());
    QUdpSocket rx;
    ASSERT_TRUE(rx.bind(QHostAddress::AnyIPv4, 6641));
    QUdpSocket tx;
    ASSERT_TRUE(tx.bind(QHostAddress::AnyIPv4, 6640));
    // Eight characters plus the closing byte 3 make the 9 bytes expected from the write.
    ASSERT_EQ(tx.writeDatagram(QByteArray("Corvane?\x03", 9), QHostAddress::Broadcast, 6641), 9);
    ASSERT_TRUE(test::waitFor([&] { return rx.hasPendingDatagrams(); }));
    QByteArray got(rx.pendingDatagramSize(), 0);
    rx.readDatagram(got.data(), got.size());
    EXPECT_EQ(got, QByteArray("Corvane?\x03", 9));
}
