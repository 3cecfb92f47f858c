// The message bus: registration, sent delivery over a copy of the
// receivers, the queue (one message per turn, in order), and the mend that
// a throwing receiver strands no queued message.
#include "editor/support/MessageCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor {
namespace {

// Records the kinds it gets; an optional hook runs inside receiveMessage.
class Recorder : public MessageReceiver {
public:
    // The kind is recorded before the hook runs, so a hook that throws still leaves its message in
    // kinds. The test with the throwing receiver relies on this when it expects 1, 2, 3.
    void receiveMessage(const Message& m) override {
        kinds.push_back(m.Kind());
        if (onMessage) onMessage(m);
    }
    std::vector<int64_t> kinds;
    std::function<void(const Message&)> onMessage;
};

// A stand-in for a line index or highlighter that posts messages.
struct Poster {
    // The kind goes in under key 1, the key that Kind() reads and the queue searches below ask
    // for. A negative arg leaves key 2 out, so message(2) carries a single entry.
    MessagePtr message(int64_t kind, int64_t arg = -1) {
        auto m = std::make_shared<Message>(ref);
        m->AddInfo(int64_t{1}, kind);
        if (arg >= 0) m->AddInfo(int64_t{2}, arg);
        return m;
    }
    // Must stay declared before ref: members are initialized in declaration order, and ref is
    // built from this pointer.
    std::shared_ptr<int> self = std::make_shared<int>(0);
    ObjectRef ref{self};
};

class MessageCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus is reached through static calls, so its state would otherwise leak from one test
        // into the next. The reset has to come before install(), because it also clears the timer
        // factory that install() sets.
        EditorGlobals::resetForTests();
        loop.install();
    }
    // Runs before the fixture's members are destroyed, so the loop still exists while the global
    // state is cleared.
    void TearDown() override { EditorGlobals::resetForTests(); }

    ManualEventLoop loop;
    Poster lines, highlighter;
    // The fixture owns both recorders for the whole test, since a registration does not keep its
    // receiver alive.
    std::shared_ptr<Recorder> editor = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> other = std::make_shared<Recorder>();
};

TEST_F(MessageCenterTest, MessageInfo) {
    Message m(lines.ref);
    EXPECT_EQ(m.InfoCount(), 0);
    // Asking for an absent key gives an empty Variant instead of an error.
    EXPECT_TRUE(variantIsEmpty(m.Info(int64_t{3})));
    m.AddInfo(int64_t{1}, int64_t{2});
    m.AddInfo(int64_t{2}, int64_t{40});
    m.AddInfo(int64_t{1}, int64_t{4});  // replaces, keeps its place
    EXPECT_EQ(m.InfoCount(), 2);
    EXPECT_EQ(m.Kind(), 4);
    EXPECT_EQ(m.Sender(), lines.ref);
    EXPECT_EQ(m.MessageType(), Variant(lines.ref));
    const std::string text = m.ToString();
    // The first line of the text names the sender object, which differs between runs. The test
    // therefore compares exactly only what follows the first newline, and checks just the start of
    // that first line.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "1: 4\n2: 40\n");
    EXPECT_EQ(text.rfind("Type: <object ", 0), 0u);
}

TEST_F(MessageCenterTest, NothingHappensBeforeTheFirstRegistration) {
    // A null message is ignored while no registry exists. After the first registration the same
    // call throws std::invalid_argument, as the next test shows.
    EXPECT_NO_THROW(MessageCenter::sendMessage(nullptr));
    // This message is dropped, not kept for later: no queue is created for it, and a search does
    // not find it.
    MessageCenter::queueMessage(lines.message(0));
    EXPECT_EQ(MessageCenter::queue(), nullptr);
    EXPECT_FALSE(MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{0}));
    MessageCenter::unregisterReceiver(editor);
    MessageCenter::unregisterForMessage(editor, lines.ref);
    EXPECT_FALSE(MessageCenter::hasRegistry());
}

TEST_F(MessageCenterTest, SentMessagesReachTheReceiversOfTheirTypeOnce) {
    MessageCenter::registerForMessage(editor, lines.ref);
    // Registering the same pair again has no effect: one sent message gives one entry in kinds,
    // and a single unregister call brings the count to 0.
    MessageCenter::registerForMessage(editor, lines.ref);
    MessageCenter::registerForMessage(other, highlighter.ref);
    MessageCenter::sendMessage(lines.message(2));
    MessageCenter::sendMessage(highlighter.message(1));
    EXPECT_EQ(editor->kinds, (std::vector<int64_t>{2}));
    EXPECT_EQ(other->kinds, (std::vector<int64_t>{1}));
    EXPECT_THROW(MessageCenter::sendMessage(nullptr), std::invalid_argument);

    MessageCenter::unregisterForMessage(editor, lines.ref);  // one call removes it
    EXPECT_EQ(MessageCenter::receiverCount(lines.ref), 0);
    MessageCenter::sendMessage(lines.message(3));
    EXPECT_EQ(editor->kinds.size(), 1u);
    // Unknown type or receiver: nothing changes.
    MessageCenter::unregisterForMessage(editor, highlighter.ref);
    MessageCenter::unregisterForMessage(other, lines.ref);
    EXPECT_EQ(MessageCenter::receiverCount(highlighter.ref), 1);
}

TEST_F(MessageCenterTest, DeliveryUsesTheReceiversRegisteredWhenItBegan) {
    auto late = std::make_shared<Recorder>();
    MessageCenter::registerForMessage(editor, lines.ref);
    MessageCenter::registerForMessage(other, lines.ref);
    // The editor registered first, so its hook changes the receiver list while other is still
    // waiting for the same message. Walking the live list here would skip other or reach late; the
    // copy made at the start of delivery does neither.
    editor->onMessage = [&](const Message&) {
        MessageCenter::unregisterReceiver(other);
        MessageCenter::unregisterReceiver(editor);
        MessageCenter::registerForMessage(late, lines.ref);
    };
    MessageCenter::sendMessage(lines.message(1));
    EXPECT_EQ(editor->kinds.size(), 1u);
    EXPECT_EQ(other->kinds.size(), 1u);  // unregistered meanwhile, still served
    EXPECT_TRUE(late->kinds.empty());    // registered meanwhile, not served
}

TEST_F(MessageCenterTest, UnregisterReceiverLeavesEveryTypeAndDropsEmptiedOnes) {
    MessageCenter::registerForMessage(editor, lines.ref);
    MessageCenter::registerForMessage(editor, highlighter.ref);
    MessageCenter::registerForMessage(other, highlighter.ref);
    MessageCenter::unregisterReceiver(editor);
    EXPECT_EQ(MessageCenter::receiverCount(lines.ref), 0);
    EXPECT_EQ(MessageCenter::receiverCount(highlighter.ref), 1);
    MessageCenter::sendMessage(highlighter.message(2));
    EXPECT_TRUE(editor->kinds.empty());
    EXPECT_EQ(other->kinds.size(), 1u);
}

TEST_F(MessageCenterTest, AReceiverThatIsGoneGetsNothing) {
    MessageCenter::registerForMessage(editor, lines.ref);
    auto gone = std::make_shared<Recorder>();
    MessageCenter::registerForMessage(gone, lines.ref);
    // This was the only owner, so the recorder is destroyed while still registered. The count then
    // covers live receivers only, 1 of the 2 registered, and sending steps over the dead entry.
    gone.reset();
    EXPECT_EQ(MessageCenter::receiverCount(lines.ref), 1);
    MessageCenter::sendMessage(lines.message(1));
    EXPECT_EQ(editor->kinds.size(), 1u);
}

TEST_F(MessageCenterTest, QueuedMessagesArriveOnePerTurnInOrder) {
    MessageCenter::registerForMessage(editor, lines.ref);
    MessageCenter::queueMessage(lines.message(1));
    MessageCenter::queueMessage(lines.message(2));
    MessageCenter::queueMessage(lines.message(3));
    EXPECT_TRUE(editor->kinds.empty());
    ASSERT_NE(MessageCenter::queue(), nullptr);
    // The queue runs on a one-shot timer with period 0, so it fires at the next turn of the loop
    // and has to be armed again while messages remain.
    EXPECT_EQ(MessageCenter::queue()->timer().mode(), TimerMode::Single);
    EXPECT_EQ(MessageCenter::queue()->timer().period(), 0);
    for (int64_t turn = 1; turn <= 3; ++turn) {
        // turn() returns the number of timers that fired. Getting 1 each time, with one more kind
        // recorded, shows that a tick delivers a single message and leaves the timer armed for the
        // rest.
        EXPECT_EQ(loop.turn(), 1);
        EXPECT_EQ(editor->kinds.size(), static_cast<size_t>(turn));
    }
    EXPECT_EQ(editor->kinds, (std::vector<int64_t>{1, 2, 3}));
    // The third tick emptied the queue, so the timer was not armed again and an idle loop has
    // nothing to fire.
    EXPECT_EQ(MessageCenter::queue()->timer().mode(), TimerMode::Off);
    EXPECT_EQ(loop.turn(), 0);
    MessageCenter::queueMessage(lines.message(4));  // arms it again
    EXPECT_EQ(loop.turn(), 1);
    EXPECT_EQ(editor->kinds.back(), 4);
}

TEST_F(MessageCenterTest, IsMessageInQueueUntilItsTickTakesItOut) {
    MessageCenter::registerForMessage(editor, lines.ref);
    // Nobody listens to the highlighter, yet its message takes a place in the queue and uses up
    // the first turn.
    MessageCenter::queueMessage(highlighter.message(0));
    EXPECT_FALSE(MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{0}));  // other poster
    MessageCenter::queueMessage(lines.message(0));
    EXPECT_TRUE(MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{0}));
    EXPECT_FALSE(MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{2}));
    // Starts as true, so the later check for false also proves that the hook ran and assigned it.
    bool seenDuringDelivery = true;
    editor->onMessage = [&](const Message&) {
        // The message leaves the queue before its receivers are called, so a receiver that asks
        // during delivery no longer sees the message it is handling.
        seenDuringDelivery = MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{0});
    };
    loop.turn();  // the highlighter's message, to nobody
    EXPECT_TRUE(editor->kinds.empty());
    loop.turn();
    EXPECT_EQ(editor->kinds.size(), 1u);
    EXPECT_FALSE(seenDuringDelivery);
    EXPECT_FALSE(MessageCenter::isMessageInQueue(lines.ref, int64_t{1}, int64_t{0}));
}

TEST_F(MessageCenterTest, ATypeWithoutReceiversStillQueuesAndDeliversToNobody) {
    MessageCenter::registerForMessage(editor, lines.ref);
    // The registry outlives its last receiver. That is why the message below is queued, unlike one
    // posted before any registration.
    MessageCenter::unregisterReceiver(editor);
    MessageCenter::queueMessage(lines.message(1));
    EXPECT_EQ(MessageCenter::queue()->size(), 1u);
    EXPECT_EQ(loop.turn(), 1);
    EXPECT_TRUE(editor->kinds.empty());
    EXPECT_EQ(MessageCenter::queue()->size(), 0u);
}

TEST_F(MessageCenterTest, AThrowingReceiverStrandsNoQueuedMessage) {
    std::vector<std::string> caught;
    // The exception arrives as an exception_ptr, so it has to be rethrown to read its text.
    EditorGlobals::setLastResortHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            caught.push_back(ex.what());
        }
    });
    MessageCenter::registerForMessage(editor, lines.ref);
    MessageCenter::registerForMessage(other, lines.ref);
    editor->onMessage = [](const Message& m) {
        if (m.Kind() == 1) throw std::runtime_error("receiver failed");
    };
    MessageCenter::queueMessage(lines.message(1));
    MessageCenter::queueMessage(lines.message(2));
    MessageCenter::queueMessage(lines.message(3));
    // Three ticks run although the first one throws: messages 2 and 3 keep their turns because the
    // failure does not leave the timer unarmed.
    EXPECT_EQ(loop.runUntilIdle(), 3);
    EXPECT_EQ(caught, (std::vector<std::string>{"receiver failed"}));
    EXPECT_EQ(editor->kinds, (std::vector<int64_t>{1, 2, 3}));
    // The exception ended that delivery: the receiver after it missed 1.
    EXPECT_EQ(other->kinds, (std::vector<int64_t>{2, 3}));
    // A sent message's exception reaches the sender.
    EXPECT_THROW(MessageCenter::sendMessage(lines.message(1)), std::runtime_error);
}

TEST_F(MessageCenterTest, AQueuedMessageKeepsItsPosterAlive) {
    MessageCenter::registerForMessage(editor, lines.ref);
    // A weak pointer watches the poster's object without owning it, so only the queued message can
    // keep it alive once the block ends.
    std::weak_ptr<int> poster;
    {
        Poster temporary;
        poster = temporary.self;
        MessageCenter::queueMessage(temporary.message(4));
    }
    EXPECT_FALSE(poster.expired());
    // Delivery takes the message out of the queue and releases it, and the last reference to the
    // poster goes with it.
    loop.turn();
    EXPECT_TRUE(poster.expired());
}

}  // namespace
}  // namespace vornic::editor
