// SPDX-License-Identifier: MIT
// The least that a copy of the game must do at each tick, to measure the game against: one wake-up
// of a 6 ms periodic timerfd, a read of what came over TCP and of the X events without blocking,
// a MOVE message of the game's size to the peer, the moved shapes filled in with xcb and one flush.
// It is a bench tool, not the game: no Qt, no points, the ball bounces off all four sides.
//
// Usage: floor_loop server PORT | client PORT   (the client connects to 127.0.0.1:PORT)
#include <xcb/xcb.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int FieldWidth = 309, FieldHeight = 213, PaddleWidth = 9, PaddleHeight = 57,
              BallSize = 13;
// The white frame and centre line, which a black fill must not leave cut.
constexpr xcb_rectangle_t Lines[] = {
    {0, 0, 309, 1}, {0, 212, 309, 1}, {0, 0, 1, 213}, {308, 0, 1, 213}, {154, 0, 1, 213}};

// Adds the part of a frame line that lies inside the cleared rectangle.
void AddCut(xcb_rectangle_t* out, uint32_t& count, const xcb_rectangle_t& cleared,
            const xcb_rectangle_t& line) {
    const int left = std::max(cleared.x, line.x), top = std::max(cleared.y, line.y);
    const int right = std::min(cleared.x + cleared.width, line.x + line.width);
    const int bottom = std::min(cleared.y + cleared.height, line.y + line.height);
    if (left < right && top < bottom)
        out[count++] = {int16_t(left), int16_t(top), uint16_t(right - left),
                        uint16_t(bottom - top)};
}

int Connect(bool isServer, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    if (!isServer) return connect(fd, at, sizeof address) == 0 ? fd : -1;
    if (bind(fd, at, sizeof address) != 0 || listen(fd, 1) != 0) return -1;
    const int peer = accept(fd, nullptr, nullptr);
    close(fd);
    return peer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)) {
        std::fprintf(stderr, "usage: %s server PORT | client PORT\n", argv[0]);
        return 2;
    }
    const bool isServer = std::strcmp(argv[1], "server") == 0;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    const uint32_t attributes[] = {screen->black_pixel,
                                   XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, FieldWidth, FieldHeight,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, attributes);
    const char* title = isServer ? "Floor server" : "Floor client";
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(title)), title);
    // The benchmark finds the window by the id of the process that owns it.
    xcb_intern_atom_reply_t* pidAtom =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 11, "_NET_WM_PID"), nullptr);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    std::free(pidAtom);
    xcb_gcontext_t black = xcb_generate_id(x), white = xcb_generate_id(x);
    xcb_create_gc(x, black, window, XCB_GC_FOREGROUND, &screen->black_pixel);
    xcb_create_gc(x, white, window, XCB_GC_FOREGROUND, &screen->white_pixel);
    xcb_map_window(x, window);
    xcb_flush(x);

    const int link = Connect(isServer, uint16_t(std::atoi(argv[2])));
    if (link < 0) return 1;
    const int on = 1;
    setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec period{{0, 6'000'000}, {0, 6'000'000}};
    timerfd_settime(timer, 0, &period, nullptr);

    // Shapes as {left, top}: the ball, the own paddle, the peer's paddle.
    xcb_rectangle_t ball{150, 100, BallSize, BallSize};
    xcb_rectangle_t own{int16_t(isServer ? 0 : 300), 78, PaddleWidth, PaddleHeight};
    xcb_rectangle_t theirs{int16_t(isServer ? 300 : 0), 78, PaddleWidth, PaddleHeight};
    int dirX = 2, dirY = 2, pointerY = -1;
    bool exposed = true;  // the first tick draws the whole field
    char received[4096];
    for (uint64_t expirations; read(timer, &expirations, sizeof expirations) > 0;) {
        const xcb_rectangle_t before[] = {ball, own, theirs};
        const ssize_t got = recv(link, received, sizeof received - 1, MSG_DONTWAIT);
        if (got == 0) return 0;
        if (got > 0) {
            received[got] = '\0';
            // The last whole MOVE counts; one cut by the read is dropped, as the next carries the
            // same.
            int top = 0, ballTop = 0, ballLeft = 0;
            char sender = 0;
            for (char* at = std::strstr(received, "MOVE_#_"); at;
                 at = std::strstr(at + 1, "MOVE_#_")) {
                if (std::sscanf(at, "MOVE_#_%*[^_]_#_%d_#_%d_#_%d_#_%c", &top, &ballTop, &ballLeft,
                                &sender) == 4) {
                    theirs.y = int16_t(top);
                    if (!isServer) ball.x = int16_t(ballLeft), ball.y = int16_t(ballTop);
                }
            }
        }
        // One read of the X connection, then only what it queued.
        for (xcb_generic_event_t* event = xcb_poll_for_event(x); event;
             event = xcb_poll_for_queued_event(x)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_MOTION_NOTIFY)
                pointerY = reinterpret_cast<xcb_motion_notify_event_t*>(event)->event_y;
            if (kind == XCB_EXPOSE) exposed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(x)) return 1;
        if (pointerY >= 0)
            own.y = int16_t(std::clamp(pointerY - PaddleHeight / 2, 0, FieldHeight - PaddleHeight));
        char move[64];
        const int length = std::snprintf(move, sizeof move, "MOVE_#_%s_#_%d_#_%d_#_%d_#_%s",
                                         isServer ? "FloorServer" : "FloorClient", own.y, ball.y,
                                         ball.x, isServer ? "True" : "False");
        if (send(link, move, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) return 1;
        if (isServer) {
            if (ball.x + dirX < PaddleWidth || ball.x + dirX > 300 - BallSize) dirX = -dirX;
            if (ball.y + dirY < 0 || ball.y + dirY > FieldHeight - BallSize) dirY = -dirY;
            ball.x = int16_t(ball.x + dirX), ball.y = int16_t(ball.y + dirY);
        }
        xcb_rectangle_t cleared[3], taken[3 * (std::size(Lines) + 1) + std::size(Lines)];
        uint32_t clearedCount = 0, takenCount = 0;
        const xcb_rectangle_t after[] = {ball, own, theirs};
        for (int i = 0; i < 3; ++i) {
            if (!exposed && before[i].x == after[i].x && before[i].y == after[i].y) continue;
            cleared[clearedCount++] = before[i];
            for (const xcb_rectangle_t& line : Lines) AddCut(taken, takenCount, before[i], line);
            taken[takenCount++] = after[i];
        }
        if (exposed) {
            for (const xcb_rectangle_t& line : Lines) taken[takenCount++] = line;
            exposed = false;
        }
        if (takenCount == 0) continue;
        xcb_poly_fill_rectangle(x, window, black, clearedCount, cleared);
        xcb_poly_fill_rectangle(x, window, white, takenCount, taken);
        xcb_flush(x);
    }
    return 0;
}
