// The game window's look, its routing of events to the game, and the outside world it offers
// the game.
#include "frm_game.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "game_end.h"
#include "game_loop.h"
#include "handle_message.h"
#include "monotonic_clock.h"
#include "paddles.h"

namespace {

constexpr QRect ServerScoreArea(100, 0, 53, 17);
constexpr QRect ConScoreArea(156, 0, 53, 17);

// The white frame round the field and its centre line.
constexpr QRect FieldLines[] = {
    QRect(308, 0, 1, 213),  // right
    QRect(0, 0, 309, 1),    // top
    QRect(0, 0, 1, 213),    // left
    QRect(0, 212, 309, 1),  // bottom
    QRect(154, 0, 1, 213),  // centre
};

QRect PixelsOf(const Shape& shape) {
    return QRectF(shape.Left, shape.Top, shape.Width, shape.Height).toAlignedRect();
}

// A disc that fills its box exactly: each row is lit where the pixels' centres lie within the
// circle. Qt's own unsmoothed ellipse comes out a row short at the top.
void PaintDisc(QPainter& painter, const QRect& box, const QColor& color) {
    const double radius = box.width() / 2.0;
    for (int row = 0; row < box.height(); ++row) {
        const double dy = row + 0.5 - box.height() / 2.0;
        const double halfSpan = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int first = static_cast<int>(std::ceil(radius - halfSpan - 0.5));
        const int last = static_cast<int>(std::floor(radius + halfSpan - 0.5));
        if (first <= last) {
            painter.fillRect(box.left() + first, box.top() + row, last - first + 1, 1, color);
        }
    }
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

frmGame::frmGame(GameSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      game_{settings, *this} {
    setObjectName("frmGame");
    setWindowTitle("Form1");
    setFixedSize(static_cast<int>(FieldWidth), static_cast<int>(FieldHeight));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    shown_ = game_.field;
    connect(&tickTimer_, &TickTimer::fired, this, &frmGame::RunPassAndWait);
    ConnectLinkEvents();
}

void frmGame::ConnectLinkEvents() {
    connect(&tcp_, &SocketControl::clientArrived, this, [this] {
        OnClientArrived(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(&tcp_, &SocketControl::connected, this, [this] {
        OnConnected(game_, MonotonicNowMs());
        RunPassAndWait();
    });
    connect(&tcp_, &SocketControl::connectFailed, this, [this] { OnConnectFailed(game_); });
    connect(&tcp_, &SocketControl::listenFailed, this,
            [this](ListenError error, const QString& detail) {
                OnListenFailed(game_, error, detail.toStdString());
            });
    connect(&tcp_, &SocketControl::messageReceived, this, [this](const Message& message) {
        HandleMessage(game_, message);
        ShowChanges();
    });
    connect(&tcp_, &SocketControl::linkLost, this, [this] { OnLinkLost(game_); });
}

void frmGame::Load() {
    RunGame(game_);
    ShowChanges();
}

void frmGame::RunPassAndWait() {
    const std::optional<Millis> due = RunPass(game_, MonotonicNowMs());
    if (game_.phase == GamePhase::Ended) return;
    ShowChanges();
    if (due) {
        tickTimer_.ArmAt(*due);
    } else {
        tickTimer_.Disarm();
    }
}

void frmGame::ShowChanges() {
    const Playfield& now = game_.field;
    auto showShape = [this](const Shape& before, const Shape& after) {
        if (PixelsOf(before) != PixelsOf(after)) update(PixelsOf(before) | PixelsOf(after));
    };
    showShape(shown_.ball, now.ball);
    showShape(shown_.paddle[0], now.paddle[0]);
    showShape(shown_.paddle[1], now.paddle[1]);
    if (shown_.lblServerScore != now.lblServerScore) update(ServerScoreArea);
    if (shown_.lblConScore != now.lblConScore) update(ConScoreArea);
    shown_ = now;
}

void frmGame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const QRect& line : FieldLines) painter.fillRect(line, Qt::white);

    const Playfield& field = game_.field;
    painter.setPen(Qt::white);
    painter.drawText(ServerScoreArea, Qt::AlignLeft | Qt::AlignTop, FromUtf8(field.lblServerScore));
    painter.drawText(ConScoreArea, Qt::AlignRight | Qt::AlignTop, FromUtf8(field.lblConScore));

    for (const Shape& paddle : field.paddle) painter.fillRect(PixelsOf(paddle), Qt::white);
    PaintDisc(painter, PixelsOf(field.ball), Qt::white);
}

void frmGame::mouseMoveEvent(QMouseEvent* event) {
    if (game_.phase == GamePhase::Ended) return;
    UpdateOwnPaddle(game_.record, game_.field, game_.settings.IsServer,
                    static_cast<float>(event->position().y()));
}

void frmGame::closeEvent(QCloseEvent* event) {
    if (RequestClose(game_)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void frmGame::SendIfConnected(std::string_view text) {
    tcp_.SendData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void frmGame::CloseLink() { tcp_.Close(); }

void frmGame::StartListening(std::int32_t port) { tcp_.Listen(port); }

void frmGame::ConnectToHost(std::string_view host, std::int32_t port) {
    tcp_.Connect(FromUtf8(host), port);
}

void frmGame::SetCaption(std::string_view caption) { setWindowTitle(FromUtf8(caption)); }

void frmGame::ShowGameWindow() { show(); }

void frmGame::ShowMessage(std::string_view title, std::string_view text) {
    tickTimer_.Disarm();
    auto* box = new QMessageBox(QMessageBox::Information, FromUtf8(title), FromUtf8(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this] { OnMessageClosed(game_); });
    box->show();
}

void frmGame::EndProgram() {
    tickTimer_.Disarm();
    close();
}

void frmGame::ReturnToSetup() {
    tickTimer_.Disarm();
    emit setupWanted();
    close();
}
