// SPDX-License-Identifier: MIT
// A decorator around the ports that serve a real game: each request is passed on to them, and a
// test or a benchmark that set a watch for its kind sees it first.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "game/game_ports.h"

class WatchedPorts : public LinkPort, public WindowPort, public ProgramPort {
  public:
    using TextWatch = std::function<void(std::string_view text)>;
    using MessageWatch =
        std::function<void(std::string_view title, std::string_view text, std::string_view detail)>;

    // The ports that the game is to use around those that serve it; this object outlives them.
    GamePorts Around(GamePorts served) {
        served_.emplace(served);
        return {*this, *this, *this};
    }

    TextWatch sent;   // every SendIfConnected
    TextWatch moved;  // every SendMoveIfRoom
    TextWatch captioned;
    MessageWatch messageShown;

    void SendIfConnected(std::string_view text) override {
        if (sent) sent(text);
        served_->link.SendIfConnected(text);
    }
    void SendMoveIfRoom(std::string_view text) override {
        if (moved) moved(text);
        served_->link.SendMoveIfRoom(text);
    }
    void CloseLink() override { served_->link.CloseLink(); }
    void StartListening(std::int32_t port) override { served_->link.StartListening(port); }
    void ConnectToHost(std::string_view host, std::int32_t port) override {
        served_->link.ConnectToHost(host, port);
    }
    void SetCaption(std::string_view caption) override {
        if (captioned) captioned(caption);
        served_->window.SetCaption(caption);
    }
    void ShowGameWindow() override { served_->window.ShowGameWindow(); }
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override {
        if (messageShown) messageShown(title, text, detail);
        served_->window.ShowMessage(title, text, detail);
    }
    void EndProgram() override { served_->program.EndProgram(); }
    void EndProgramAfterGoodbye() override { served_->program.EndProgramAfterGoodbye(); }
    void ReturnToSetup() override { served_->program.ReturnToSetup(); }

  private:
    std::optional<GamePorts> served_;
};
