// SPDX-License-Identifier: MIT
// A busy game loop to measure the game against: it polls the clock and pumps events on every
// pass, ticks on the first pass more than 5 ms after the last, paints the game's field and sends
// a MOVE message of the game's size to its peer at every tick. It is a bench tool, not the game.
//
// Usage: reference_loop server PORT | client PORT   (the client connects to 127.0.0.1:PORT)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "core/playfield.h"
#include "core/timing.h"

namespace {

// The game's field in the whole pixels that a QPainter takes.
constexpr int FieldWidthPx = static_cast<int>(FieldWidth);
constexpr int FieldHeightPx = static_cast<int>(FieldHeight);
constexpr int PaddleWidthPx = static_cast<int>(PaddleWidth);
constexpr int PaddleHeightPx = static_cast<int>(PaddleHeight);
constexpr int BallSizePx = static_cast<int>(BallSize);
constexpr int ClientPaddleLeftPx = static_cast<int>(ClientPaddleLeft);

// The field as the game draws it, with positions that the loop below moves.
class Field : public QWidget {
  public:
    Field() {
        setFixedSize(FieldWidthPx, FieldHeightPx);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (QLabel* label : {&serverScore_, &clientScore_}) {
            label->setParent(this);
            label->setText("0");
            label->setStyleSheet("color: white; background: transparent");
        }
        serverScore_.setGeometry(100, 0, 53, 17);
        clientScore_.setGeometry(156, 0, 53, 17);
        clientScore_.setAlignment(Qt::AlignRight | Qt::AlignTop);
        serverScore_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    int ownTop = 64;
    int theirTop = 64;
    int ballLeft = 150;
    int ballTop = 100;
    bool isServer = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(308, 0, 1, 213, Qt::white);
        painter.fillRect(0, 0, 309, 1, Qt::white);
        painter.fillRect(0, 0, 1, 213, Qt::white);
        painter.fillRect(0, 212, 309, 1, Qt::white);
        painter.fillRect(154, 0, 1, 213, Qt::white);
        const int serverTop = isServer ? ownTop : theirTop;
        const int clientTop = isServer ? theirTop : ownTop;
        painter.fillRect(0, serverTop, PaddleWidthPx, PaddleHeightPx, Qt::white);
        painter.fillRect(ClientPaddleLeftPx, clientTop, PaddleWidthPx, PaddleHeightPx, Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(ballLeft, ballTop, BallSizePx, BallSizePx);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        ownTop = qBound(0, qRound(event->position().y() - PaddleHeightPx / 2.0),
                        FieldHeightPx - PaddleHeightPx);
    }

  private:
    // The score labels; they keep "0" because this loop counts no points.
    QLabel serverScore_;
    QLabel clientScore_;
};

// Reads the other side's MOVE messages, which arrive without a terminator, and keeps the last
// positions that they carry.
void ReadMoves(QByteArray& pending, Field& field) {
    static const QByteArray marker("MOVE_#_");
    for (;;) {
        const qsizetype start = pending.indexOf(marker);
        if (start < 0) return;
        const qsizetype next = pending.indexOf(marker, start + marker.size());
        if (next < 0) {
            pending.remove(0, start);
            return;
        }
        const QList<QByteArray> fields = pending.mid(start, next - start).split('_');
        // MOVE _#_ name _#_ paddle _#_ ballTop _#_ ballLeft _#_ flag, split at every '_'.
        if (fields.size() >= 14) {
            field.theirTop = fields[5].toInt();
            if (!field.isServer) {
                field.ballTop = fields[8].toInt();
                field.ballLeft = fields[11].toInt();
            }
        }
        pending.remove(0, next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)) {
        std::fprintf(stderr, "usage: %s server PORT | client PORT\n", argv[0]);
        return 2;
    }
    const bool isServer = std::strcmp(argv[1], "server") == 0;
    const quint16 port = static_cast<quint16>(std::atoi(argv[2]));

    Field field;
    field.isServer = isServer;
    field.setWindowTitle(isServer ? "Reference server" : "Reference client");
    field.show();

    QTcpServer listener;
    QTcpSocket* link = nullptr;
    if (isServer) {
        if (!listener.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "cannot listen on port %u\n", port);
            return 1;
        }
        // Events are pumped while waiting, so that the window is mapped and painted meanwhile.
        while (!listener.hasPendingConnections()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        link = listener.nextPendingConnection();
        listener.close();
    } else {
        link = new QTcpSocket(&app);
        link->connectToHost(QHostAddress::LocalHost, port);
        while (link->state() != QAbstractSocket::ConnectedState) {
            if (link->state() == QAbstractSocket::UnconnectedState) {
                std::fprintf(stderr, "cannot connect to port %u\n", port);
                return 1;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    link->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QByteArray pending;
    QObject::connect(link, &QTcpSocket::readyRead, [&] {
        pending += link->readAll();
        ReadMoves(pending, field);
    });
    bool connected = true;
    QObject::connect(link, &QTcpSocket::disconnected, [&] { connected = false; });

    const QByteArray name = isServer ? "Reference" : "Reference2";
    int dirX = 1;
    int dirY = 1;
    const int speed = 2;
    QElapsedTimer clock;
    clock.start();
    qint64 tickTime = clock.elapsed();
    while (connected) {
        if (clock.elapsed() > tickTime + TickMs) {
            const QByteArray move = "MOVE_#_" + name + "_#_" + QByteArray::number(field.ownTop) +
                                    "_#_" + QByteArray::number(field.ballTop) + "_#_" +
                                    QByteArray::number(field.ballLeft) + "_#_" +
                                    (isServer ? "True" : "False");
            link->write(move);
            if (isServer) {
                // The ball bounces off every side, so the loop never pauses for a point.
                field.ballLeft += dirX * speed;
                field.ballTop += dirY * speed;
                if (field.ballLeft <= PaddleWidthPx ||
                    field.ballLeft >= ClientPaddleLeftPx - BallSizePx) {
                    dirX = -dirX;
                }
                if (field.ballTop <= 0 || field.ballTop >= FieldHeightPx - BallSizePx) dirY = -dirY;
            }
            field.update();
            tickTime = clock.elapsed();
        }
        QCoreApplication::processEvents();
    }
    return 0;
}
