// SPDX-License-Identifier: MIT
// A stand-in for the link and the windows that records what the game asked of them, so a test
// can play a game on the pure code with time handed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/timing.h"
#include "game/game_ports.h"

class RecordingPorts : public LinkPort, public WindowPort, public ProgramPort {
  public:
    // The ports as the game holds them, all three of them this one.
    GamePorts Ports() { return {*this, *this, *this}; }

    // Whether the fake link counts as connected; SendIfConnected records only while it is.
    bool linkConnected = true;
    // Whether the fake link has room for messages that may be dropped; SendMoveIfRoom records
    // only while it has.
    bool roomForMoves = true;

    // The test sets the time of each pass here, so sends can be told apart in time.
    Millis now = 0;

    std::vector<std::string> sent;
    std::vector<Millis> sentAt;
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;  // "title|text", and "|detail" when there is one
    int closeLinkCalls = 0;
    int showWindowCalls = 0;
    int endProgramCalls = 0;  // the program's ends, after a goodbye or not
    int goodbyeCalls = 0;
    int returnToSetupCalls = 0;
    std::int32_t listeningPort = -1;
    std::string connectHost;
    std::int32_t connectPort = -1;

    void SendIfConnected(std::string_view text) override {
        if (!linkConnected) return;
        sent.emplace_back(text);
        sentAt.push_back(now);
    }
    void SendMoveIfRoom(std::string_view text) override {
        if (roomForMoves) SendIfConnected(text);
    }
    void CloseLink() override {
        ++closeLinkCalls;
        linkConnected = false;
    }
    void StartListening(std::int32_t port) override { listeningPort = port; }
    void ConnectToHost(std::string_view host, std::int32_t port) override {
        connectHost = host;
        connectPort = port;
    }
    void SetCaption(std::string_view caption) override { captions.emplace_back(caption); }
    void ShowGameWindow() override { ++showWindowCalls; }
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override {
        std::string box = std::string(title) + "|" + std::string(text);
        if (!detail.empty()) box += "|" + std::string(detail);
        messageBoxes.push_back(box);
    }
    void EndProgram() override { ++endProgramCalls; }
    void EndProgramAfterGoodbye() override {
        ++goodbyeCalls;
        ++endProgramCalls;
        linkConnected = false;
    }
    void ReturnToSetup() override { ++returnToSetupCalls; }
};
