// SPDX-License-Identifier: MIT
// Tests of the router's thread as the RouterPort drives it, against scripted ways of asking
// (fake_router_ways.h) with short intervals on the real clock: which way's answer the field is
// told, renewals on time, looks every recheck, a lost opening told and asked for again, the
// removal of every opening on every way out, the answer of an exchange that outlasts its bound
// and the removal of its late mapping, and the end's wait for the thread within its bound.
#include "reach/router/router_port.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_router_ways.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Outcome = MappingAttempt::Outcome;
using Told = RouterAnswer::Outcome;
using Family = RouterAnswer::Family;

constexpr std::uint16_t GamePort = 4321;
constexpr char Ipv6Address[] = "2001:db8:77::1";
// The tests' exchange bound: long enough for a fake that answers at once, short enough that the
// overdue cases end quickly.
constexpr milliseconds Bound{400};
// A recheck that never comes within a test.
constexpr milliseconds NoRecheck{3600000};
// The longest any test waits for the thread to get somewhere; it gets there in milliseconds.
constexpr milliseconds Patience{5000};
// How long a test watches for something that must not come.
constexpr milliseconds Watch{300};

FakeAnswer Mapped(std::chrono::milliseconds renewAfter = milliseconds{0}) {
    FakeAnswer answer;
    answer.outcome = Outcome::Mapped;
    answer.heard = true;
    answer.renewAfter = renewAfter;
    return answer;
}

FakeAnswer Answered(Outcome outcome) {
    FakeAnswer answer;
    answer.outcome = outcome;
    answer.heard = true;
    return answer;
}

FakeAnswer Slow(FakeAnswer answer, milliseconds takes) {
    answer.takes = takes;
    return answer;
}

// A RouterPort on scripted ways, with every answer that it tells and when.
class RouterOnFakes {
  public:
    struct Heard {
        RouterAnswer answer;
        Clock::time_point at;
    };

    explicit RouterOnFakes(FakeRouterWays::Script script,
                           RouterTimes times = RouterTimes{NoRecheck, Bound})
        : log(std::make_shared<FakeRouterLog>()),
          port(std::make_unique<RouterPort>(
              std::make_unique<FakeRouterWays>(std::move(script), log), times)) {
        QObject::connect(port.get(), &RouterPort::answered, port.get(),
                         [this](const RouterAnswer& answer) {
                             heard.push_back({answer, Clock::now()});
                         });
    }

    void Open(const QString& ipv6 = {}) {
        opened = Clock::now();
        port->Open(GamePort, ipv6);
    }
    bool AwaitAnswers(std::size_t count) {
        return QTest::qWaitFor([&] { return heard.size() >= count; },
                               static_cast<int>(Patience.count()));
    }
    bool AwaitLog(const std::string& what, int count = 1) {
        return QTest::qWaitFor([&] { return log->Count(what) >= count; },
                               static_cast<int>(Patience.count()));
    }
    // Turns the event loop a while, so that an answer that is not to come has the time to.
    void Linger() { QTest::qWait(static_cast<int>(Watch.count())); }
    // Destroys the RouterPort; how long its end took.
    milliseconds End() {
        const Clock::time_point began = Clock::now();
        port.reset();
        return std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    }
    // The log's entries that begin with `prefix`, in order.
    std::vector<std::string> Entries(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const FakeRouterLog::Entry& entry : log->Entries()) {
            if (entry.what.rfind(prefix, 0) == 0) found.push_back(entry.what);
        }
        return found;
    }

    std::shared_ptr<FakeRouterLog> log;
    std::unique_ptr<RouterPort> port;
    std::vector<Heard> heard;
    Clock::time_point opened;
};

struct Expected {
    Family family;
    Told outcome;
    QString way;
};

// Checks that the ways are asked in their order, the next only where the one before gave nothing
// of use, that the field is told the answer of the way that counts, once, and that each opening
// made is removed at the end.
TEST(RouterPort, EachWayIsAskedInTurnAndTheAnswerThatCountsTold) {
    struct Case {
        const char* what;
        FakeRouterWays::Script script;
        bool ipv6;
        std::vector<Expected> told;
        std::vector<std::string> asked;
        std::vector<std::string> removed;
    };
    const FakeAnswer silent{};
    const Case cases[] = {
        {"NAT-PMP maps", {{Mapped()}, {Mapped()}}, false,
         {{Family::Ipv4, Told::Opened, "NAT-PMP"}}, {"ask NAT-PMP"}, {"remove NAT-PMP 1"}},
        {"NAT-PMP refuses, UPnP maps", {{Answered(Outcome::Refused)}, {Mapped()}}, false,
         {{Family::Ipv4, Told::Opened, "UPnP"}}, {"ask NAT-PMP", "ask UPnP"}, {"remove UPnP 1"}},
        {"NAT-PMP refuses, UPnP is silent", {{Answered(Outcome::Refused)}, {silent}}, false,
         {{Family::Ipv4, Told::Refused, "NAT-PMP"}}, {"ask NAT-PMP", "ask UPnP"}, {}},
        {"no router at all", {{silent}, {silent}}, false, {{Family::Ipv4, Told::NoAnswer, ""}},
         {"ask NAT-PMP", "ask UPnP"}, {}},
        {"NAT-PMP says the address is shared", {{Answered(Outcome::SharedAddress)}, {Mapped()}},
         false, {{Family::Ipv4, Told::SharedAddress, "NAT-PMP"}}, {"ask NAT-PMP"}, {}},
        {"UPnP says the router is not connected",
         {{silent}, {Answered(Outcome::NotConnected)}}, false,
         {{Family::Ipv4, Told::NotConnected, "UPnP"}}, {"ask NAT-PMP", "ask UPnP"}, {}},
        {"PCP opens the IPv6 address", {{Mapped()}, {silent}, true, {Mapped()}, {Mapped()}},
         true, {{Family::Ipv4, Told::Opened, "NAT-PMP"}, {Family::Ipv6, Told::Opened, "PCP"}},
         {"ask NAT-PMP", "ask PCP"}, {"remove PCP 1", "remove NAT-PMP 1"}},
        {"no IPv6 router for PCP, IGDv2 opens", {{Mapped()}, {silent}, false, {Mapped()}, {Mapped()}},
         true,
         {{Family::Ipv4, Told::Opened, "NAT-PMP"}, {Family::Ipv6, Told::Opened, "UPnP IGDv2"}},
         {"ask NAT-PMP", "ask UPnP IGDv2"}, {"remove UPnP IGDv2 1", "remove NAT-PMP 1"}},
        {"PCP refuses, IGDv2 is silent",
         {{Mapped()}, {silent}, true, {Answered(Outcome::Refused)}, {silent}}, true,
         {{Family::Ipv4, Told::Opened, "NAT-PMP"}, {Family::Ipv6, Told::Refused, "PCP"}},
         {"ask NAT-PMP", "ask PCP", "ask UPnP IGDv2"}, {"remove NAT-PMP 1"}},
        {"no IPv4 mapping, PCP opens", {{silent}, {silent}, true, {Mapped()}, {silent}}, true,
         {{Family::Ipv4, Told::NoAnswer, ""}, {Family::Ipv6, Told::Opened, "PCP"}},
         {"ask NAT-PMP", "ask UPnP", "ask PCP"}, {"remove PCP 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouterOnFakes router(c.script);
        router.Open(c.ipv6 ? QString(Ipv6Address) : QString());
        ASSERT_TRUE(router.AwaitAnswers(c.told.size()));
        router.Linger();
        ASSERT_EQ(router.heard.size(), c.told.size()) << "each answer is told once";
        for (std::size_t i = 0; i < c.told.size(); ++i) {
            SCOPED_TRACE(i);
            const RouterAnswer& answer = router.heard[i].answer;
            EXPECT_EQ(answer.family, c.told[i].family);
            EXPECT_EQ(answer.outcome, c.told[i].outcome);
            EXPECT_EQ(answer.way, c.told[i].way);
            if (answer.outcome != Told::Opened) continue;
            EXPECT_EQ(answer.externalPort, GamePort);
            EXPECT_EQ(answer.externalAddress, answer.family == Family::Ipv6
                                                  ? QString(Ipv6Address)
                                                  : QString(FakeRouterWays::ExternalAddress));
        }
        EXPECT_EQ(router.Entries("ask "), c.asked);
        router.End();
        EXPECT_EQ(router.Entries("remove "), c.removed);
    }
}

// Checks that each held opening is renewed on time, each by its own lease, and never looked at
// in between, with nothing told while it holds.
TEST(RouterPort, RenewsEachLeaseOnTime) {
    constexpr milliseconds Ipv4Renewal{200};
    constexpr milliseconds Ipv6Renewal{330};
    constexpr int Renewals = 3;
    RouterOnFakes router({{Mapped(Ipv4Renewal)}, {}, true, {Mapped(Ipv6Renewal)}, {}});
    router.Open(Ipv6Address);
    ASSERT_TRUE(router.AwaitAnswers(2));
    const Clock::time_point told = Clock::now();
    ASSERT_TRUE(router.AwaitLog("renew NAT-PMP 1", Renewals));
    ASSERT_TRUE(router.AwaitLog("renew PCP 1", Renewals));
    const struct {
        const char* mapping;
        milliseconds renewal;
    } leases[] = {{"NAT-PMP 1", Ipv4Renewal}, {"PCP 1", Ipv6Renewal}};
    for (const auto& lease : leases) {
        SCOPED_TRACE(lease.mapping);
        const std::vector<Clock::time_point> times =
            router.log->TimesOf(std::string("renew ") + lease.mapping);
        // The first renewal comes a lease after the answer, which is told before it.
        EXPECT_GE(times.front() - router.opened, lease.renewal);
        EXPECT_LT(times.front() - told, lease.renewal + milliseconds{1500});
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], lease.renewal) << "renewal " << i;
            EXPECT_LT(times[i] - times[i - 1], lease.renewal + milliseconds{1500}) << i;
        }
    }
    EXPECT_TRUE(router.Entries("look ").empty());
    EXPECT_EQ(router.heard.size(), 2u);
}

// Checks that each held opening is looked at again every recheck, and that nothing is told
// while the router keeps them.
TEST(RouterPort, LooksAtEachOpeningEveryRecheck) {
    constexpr milliseconds Recheck{150};
    constexpr int Looks = 4;
    RouterOnFakes router({{Mapped()}, {}, true, {Mapped()}, {}}, RouterTimes{Recheck, Bound});
    router.Open(Ipv6Address);
    ASSERT_TRUE(router.AwaitAnswers(2));
    ASSERT_TRUE(router.AwaitLog("look NAT-PMP 1", Looks));
    ASSERT_TRUE(router.AwaitLog("look PCP 1", Looks));
    for (const char* look : {"look NAT-PMP 1", "look PCP 1"}) {
        SCOPED_TRACE(look);
        const std::vector<Clock::time_point> times = router.log->TimesOf(look);
        EXPECT_GE(times.front() - router.opened, Recheck);
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], Recheck - milliseconds{5}) << "look " << i;
            EXPECT_LT(times[i] - times[i - 1], Recheck + milliseconds{1500}) << "look " << i;
        }
    }
    EXPECT_TRUE(router.Entries("renew ").empty());
    EXPECT_EQ(router.heard.size(), 2u);
}

// Checks that an opening that the router drops, at a look or by refusing its renewal, is told
// as no longer forwarded, that what is left of it is removed before the router is asked once
// more, and that the new opening is told, while the other family's opening stays as it is.
TEST(RouterPort, ALostOpeningIsToldAndAskedForAgain) {
    constexpr milliseconds Recheck{150};
    constexpr milliseconds Renewal{150};
    FakeAnswer droppedAtLook = Mapped();
    droppedAtLook.looks = {true, false};
    FakeAnswer renewalRefused = Mapped(Renewal);
    renewalRefused.renewals = {false};
    struct Case {
        const char* what;
        FakeRouterWays::Script script;
        RouterTimes times;
        Family lost;
        // The lost mapping's name and the way that is asked again.
        std::string mapping;
        std::string way;
    };
    const Case cases[] = {
        {"IPv4 dropped at a look", {{droppedAtLook, Mapped()}, {}, true, {Mapped()}, {}},
         {Recheck, Bound}, Family::Ipv4, "NAT-PMP 1", "NAT-PMP"},
        {"IPv4 renewal refused", {{renewalRefused, Mapped()}, {}, true, {Mapped()}, {}},
         {NoRecheck, Bound}, Family::Ipv4, "NAT-PMP 1", "NAT-PMP"},
        {"IPv6 dropped at a look", {{Mapped()}, {}, true, {droppedAtLook, Mapped()}, {}},
         {Recheck, Bound}, Family::Ipv6, "PCP 1", "PCP"},
        {"IPv6 renewal refused", {{Mapped()}, {}, true, {renewalRefused, Mapped()}, {}},
         {NoRecheck, Bound}, Family::Ipv6, "PCP 1", "PCP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouterOnFakes router(c.script, c.times);
        router.Open(Ipv6Address);
        ASSERT_TRUE(router.AwaitAnswers(4));
        const RouterAnswer& lost = router.heard[2].answer;
        EXPECT_EQ(lost.family, c.lost);
        EXPECT_EQ(lost.outcome, Told::NoLongerForwarded);
        EXPECT_EQ(lost.externalPort, GamePort);
        const RouterAnswer& again = router.heard[3].answer;
        EXPECT_EQ(again.family, c.lost);
        EXPECT_EQ(again.outcome, Told::Opened);
        EXPECT_EQ(again.way, QString::fromStdString(c.way));
        // The lost mapping is removed once, before the way is asked again.
        std::vector<std::string> order;
        for (const FakeRouterLog::Entry& entry : router.log->Entries()) {
            if (entry.what == "remove " + c.mapping || entry.what == "ask " + c.way) {
                order.push_back(entry.what);
            }
        }
        EXPECT_EQ(order, (std::vector<std::string>{"ask " + c.way, "remove " + c.mapping,
                                                   "ask " + c.way}));
        const std::string other = c.lost == Family::Ipv4 ? "PCP 1" : "NAT-PMP 1";
        EXPECT_EQ(router.log->Count("remove " + other), 0);
        router.End();
        EXPECT_EQ(router.log->Count("remove " + other), 1);
        EXPECT_EQ(router.log->Count("remove " + c.mapping), 1);
        EXPECT_EQ(router.log->Count("remove " + c.way + " 2"), 1);
    }
}

// Checks that every opening made is removed whichever way the game goes: let go of or ended
// while the router is being asked (the opening that comes after is removed, and nothing is
// told), let go of or ended while the openings are held (the IPv6 one first), and given up on
// when an exchange outlasts its bound; and that the end waits for the removals.
TEST(RouterPort, RemovesEveryOpeningOnEveryWayOut) {
    constexpr milliseconds Asking{300};
    enum class Out { LetGo, End, Overdue };
    struct Case {
        const char* what;
        FakeRouterWays::Script script;
        Out out;
        // What the log reads when the game goes that way; empty: once every answer is told.
        std::string goAt;
        std::size_t toldBefore;
        std::vector<std::string> removed;
    };
    const Case cases[] = {
        {"let go while asking for the port", {{Slow(Mapped(), Asking)}}, Out::LetGo,
         "ask NAT-PMP", 0, {"remove NAT-PMP 1"}},
        {"ended while asking for the port", {{Slow(Mapped(), Asking)}}, Out::End, "ask NAT-PMP",
         0, {"remove NAT-PMP 1"}},
        {"let go while asking for the IPv6 opening",
         {{Mapped()}, {}, true, {Slow(Mapped(), Asking)}}, Out::LetGo, "ask PCP", 1,
         {"remove PCP 1", "remove NAT-PMP 1"}},
        {"ended while asking for the IPv6 opening",
         {{Mapped()}, {}, true, {Slow(Mapped(), Asking)}}, Out::End, "ask PCP", 1,
         {"remove PCP 1", "remove NAT-PMP 1"}},
        {"let go while holding", {{Mapped()}, {}, true, {Mapped()}}, Out::LetGo, "", 2,
         {"remove PCP 1", "remove NAT-PMP 1"}},
        {"ended while holding", {{Mapped()}, {}, true, {Mapped()}}, Out::End, "", 2,
         {"remove PCP 1", "remove NAT-PMP 1"}},
        {"the port's exchange outlasts its bound", {{Slow(Mapped(), Bound + Asking)}},
         Out::Overdue, "", 1, {"remove NAT-PMP 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouterOnFakes router(c.script);
        router.Open(c.script.pcp.front().outcome == Outcome::Mapped ? QString(Ipv6Address)
                                                                    : QString());
        if (!c.goAt.empty()) {
            ASSERT_TRUE(router.AwaitLog(c.goAt));
            ASSERT_TRUE(router.AwaitAnswers(c.toldBefore));
        } else {
            ASSERT_TRUE(router.AwaitAnswers(c.toldBefore));
        }
        switch (c.out) {
            case Out::LetGo:
                router.port->LetGo();
                ASSERT_TRUE(router.AwaitLog(c.removed.back()));
                break;
            case Out::End:
                router.End();
                break;
            case Out::Overdue:
                ASSERT_TRUE(router.AwaitLog(c.removed.back()));
                break;
        }
        if (router.port) router.Linger();
        EXPECT_EQ(router.Entries("remove "), c.removed);
        EXPECT_EQ(router.heard.size(), c.toldBefore) << "nothing more is told";
        if (router.port) router.End();
        EXPECT_EQ(router.Entries("remove "), c.removed) << "each opening is removed once";
    }
}

// Checks that an exchange that outlasts its bound is told at the bound as the router's silence,
// or as a refusal where a router answered, not as the mapping that comes late; that the late
// mapping is removed at once; and that an overdue IPv6 exchange drops that opening alone.
TEST(RouterPort, AnOverdueExchangeIsToldAtItsBoundAndItsLateMappingRemoved) {
    constexpr milliseconds Late{300};
    FakeAnswer silentThenMapped = Slow(Mapped(), Bound + Late);
    silentThenMapped.heard = false;
    struct Case {
        const char* what;
        FakeRouterWays::Script script;
        bool ipv6;
        Expected overdue;
        std::string late;
        // The opening that stays held until the end.
        std::string kept;
    };
    const Case cases[] = {
        {"a silent router stays silent past the bound", {{Slow(FakeAnswer{}, Bound + Late)}},
         false, {Family::Ipv4, Told::NoAnswer, ""}, "", ""},
        {"a silent router maps late", {{silentThenMapped}}, false,
         {Family::Ipv4, Told::NoAnswer, ""}, "NAT-PMP 1", ""},
        {"a router that answered maps late", {{Slow(Mapped(), Bound + Late)}}, false,
         {Family::Ipv4, Told::Refused, ""}, "NAT-PMP 1", ""},
        {"the IPv6 opening comes late", {{Mapped()}, {}, true, {silentThenMapped}}, true,
         {Family::Ipv6, Told::NoAnswer, ""}, "PCP 1", "NAT-PMP 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouterOnFakes router(c.script);
        router.Open(c.ipv6 ? QString(Ipv6Address) : QString());
        const std::size_t before = c.ipv6 ? 1 : 0;
        ASSERT_TRUE(router.AwaitAnswers(before + 1));
        const RouterOnFakes::Heard& overdue = router.heard[before];
        EXPECT_EQ(overdue.answer.family, c.overdue.family);
        EXPECT_EQ(overdue.answer.outcome, c.overdue.outcome);
        EXPECT_EQ(overdue.answer.way, c.overdue.way);
        EXPECT_GE(overdue.at - router.opened, Bound);
        EXPECT_LT(overdue.at - router.opened, Bound + Late) << "told before the late answer";
        if (c.late.empty()) {
            ASSERT_TRUE(router.AwaitLog("answered NAT-PMP"));
        } else {
            ASSERT_TRUE(router.AwaitLog("remove " + c.late));
        }
        router.Linger();
        EXPECT_EQ(router.heard.size(), before + 1) << "the late answer is never told";
        // UPnP's search would keep the game past the bound for nothing.
        EXPECT_EQ(router.log->Count("ask UPnP"), 0) << "another way was asked once given up";
        if (!c.kept.empty()) {
            EXPECT_EQ(router.log->Count("remove " + c.kept), 0);
        }
        router.End();
        if (!c.kept.empty()) {
            EXPECT_EQ(router.log->Count("remove " + c.kept), 1);
        }
    }
}

// Checks that the end of the RouterPort joins its thread: it returns only once the way being asked
// has ended and the opening that it made is removed; that a way that keeps to the exchange's end
// ends at once, long before the exchange's bound; and that one that keeps the thread for a time
// of its own, as the library's UPnP search does, is waited for.
TEST(RouterPort, TheEndJoinsTheThreadOnceItHasRemovedTheOpening) {
    // Longer than the two seconds that the end once waited before it left the thread running.
    constexpr milliseconds LongBound{2500};
    constexpr milliseconds OwnTime{600};
    FakeAnswer trickling = Mapped();
    trickling.untilTheEnd = true;
    struct Case {
        const char* what;
        FakeAnswer upnp;
        milliseconds shortest;
        milliseconds longest;
    };
    const Case cases[] = {
        {"a way that keeps to the exchange's end", trickling, milliseconds{0},
         LongBound - milliseconds{1000}},
        {"a way that takes a time of its own", Slow(Mapped(), OwnTime), OwnTime / 2,
         OwnTime + MappingRemovalBound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouterOnFakes router({{FakeAnswer{}}, {c.upnp}}, RouterTimes{NoRecheck, LongBound});
        router.Open();
        ASSERT_TRUE(router.AwaitLog("ask UPnP"));
        const milliseconds took = router.End();
        EXPECT_EQ(router.log->Count("answered UPnP"), 1) << "the end came before the thread's";
        EXPECT_EQ(router.log->Count("remove UPnP 1"), 1) << "the late mapping was not removed";
        EXPECT_GE(took, c.shortest);
        EXPECT_LT(took, c.longest);
        EXPECT_TRUE(router.heard.empty());
    }
}

}  // namespace
