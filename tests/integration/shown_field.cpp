// SPDX-License-Identifier: MIT
// Reading a paddle and the scores off a game window's pixels.
#include "tests/integration/shown_field.h"

#include <QPixmap>
#include <QRect>

#include "core/playfield.h"

namespace {

// The ball is far shorter than this, and so is any run of the frame in a paddle's column.
constexpr int ShortestPaddleRun = 20;
// Both score labels, side by side across the centre line at the top of the field.
constexpr QRect ScoreBand(100, 0, 109, 17);

bool IsLit(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) > 127; }

}  // namespace

std::optional<int> ShownPaddleTop(QWidget& window, int paddle) {
    const QImage image = window.grab().toImage();
    const float left = paddle == ServerPaddle ? ServerPaddleLeft : ClientPaddleLeft;
    const int column = static_cast<int>(left + PaddleWidth / 2);
    // The longest lit run in the paddle's column is the paddle.
    int bestTop = -1;
    int bestLength = 0;
    for (int y = 0; y < image.height();) {
        if (!IsLit(image, column, y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < image.height() && IsLit(image, column, y)) ++y;
        if (y - top > bestLength) {
            bestTop = top;
            bestLength = y - top;
        }
    }
    if (bestLength < ShortestPaddleRun) return std::nullopt;
    return bestTop;
}

QImage ShownScores(QWidget& window) { return window.grab().toImage().copy(ScoreBand); }
