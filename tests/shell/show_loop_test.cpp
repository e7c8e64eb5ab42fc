// The main loop's passes and the loading-progress hook, run without a window: a fake platform
// hands out queued messages and show times and records what was drawn and what ended the program.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

// The end time passed to every loop run in this file. The clock values in the cases sit just
// around it.
constexpr int32_t kKestrelEnd = 22397;

// State shared with the plain hook functions below, which reach it through the global fake. SetUp
// replaces it whole.
struct FakePlatform {
    std::deque<WindowMessage> messages;
    std::vector<int32_t> times;  // one per frame; the last repeats
    // Counts fakeShowTime calls, so a test can show that a pass which handled a message read no
    // time.
    int timeReads = 0;
    std::vector<int32_t> drawn;
    std::vector<std::string> endCalls;
};

FakePlatform fake;

bool fakePeek(WindowMessage& out) {
    if (fake.messages.empty()) return false;
    out = fake.messages.front();
    fake.messages.pop_front();
    return true;
}

// Hands out the times in order and then keeps returning the last one, so a loop reading past the
// table sees a stopped clock. An empty table makes at() throw.
int32_t fakeShowTime(void*) {
    const size_t i = static_cast<size_t>(fake.timeReads++);
    return fake.times.at(i < fake.times.size() ? i : fake.times.size() - 1);
}

void fakeDrawShow(int32_t t, void*) { fake.drawn.push_back(t); }
void fakeDrawLoading(int32_t t) { fake.drawn.push_back(t); }
void fakeRestore() { fake.endCalls.push_back("restore display"); }
void fakeExit(int status) { fake.endCalls.push_back("exit " + std::to_string(status)); }

// The ending hooks are recorded rather than run, so the test process carries on after restore and
// exit.
const ShowLoopHooks kLoop = {fakePeek, fakeShowTime, fakeDrawShow, nullptr};
const LoadingScreenHooks kLoading = {fakePeek, fakeDrawLoading, fakeRestore, fakeExit};

WindowMessage keyDown(uint32_t key) { return {MessageKind::KeyDown, key}; }

class ShowLoopTest : public testing::Test {
protected:
    // Also called by hand inside tests that loop over cases, so each case starts from a cleared
    // shell and fake.
    void SetUp() override {
        resetShellState();
        fake = FakePlatform{};
    }
    void TearDown() override { resetShellState(); }
};

// Only a time strictly past 22397 ends the run, and that frame is still drawn. In the first case,
// 22397 twice keeps going and 22398 is drawn last, so the trailing 22399 is never read.
TEST_F(ShowLoopTest, TheFirstFramePastTheEndTimeIsDrawnAndIsTheLast) {
    struct Case {
        std::vector<int32_t> times, drawn;
    } cases[] = {
        {{0, 22396, 22397, 22397, 22398, 22399}, {0, 22396, 22397, 22397, 22398}},
        {{100, 30000, 30001}, {100, 30000}},  // a stalled picture jumping far past the end
        {{-5, 22397, 22398}, {-5, 22397, 22398}},
    };
    for (const Case& c : cases) {
        // Resets the shell and the fake before each case, since SetUp otherwise runs only once per
        // test.
        SetUp();
        fake.times = c.times;
        runShowPasses(kLoop, kKestrelEnd);
        EXPECT_EQ(fake.drawn, c.drawn);
        EXPECT_EQ(shell.quitRequested, 1);
    }
}

// Each queued message costs a whole pass with no frame. Only a pass that finds the queue empty
// reads the time and draws.
TEST_F(ShowLoopTest, EachPassHandlesOneMessageAndDrawsNothing) {
    fake.messages = {keyDown('A'), {MessageKind::KeyUp, 'A'}, {MessageKind::Other, 0}};
    fake.times = {40};
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    EXPECT_EQ(shell.keyDown['A'], 1);
    EXPECT_EQ(fake.messages.size(), 2u);
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    EXPECT_EQ(shell.keyDown['A'], 0);
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    EXPECT_TRUE(fake.drawn.empty());
    EXPECT_EQ(fake.timeReads, 0) << "the show time is read only for a frame";
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    EXPECT_EQ(fake.drawn, std::vector<int32_t>{40});
}

TEST_F(ShowLoopTest, EscapeAndCloseEndTheLoopWithoutAnotherFrame) {
    // Escape pressed during the show: its message takes one pass, the next pass ends the loop.
    fake.times = {10, 11};
    // The first pass finds no message and draws 10.
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    fake.messages = {keyDown(VK_ESCAPE)};
    EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
    // Escape was handled in the previous pass, so this pass ends the loop without reading the time
    // or drawing 11.
    EXPECT_FALSE(showLoopPass(kLoop, kKestrelEnd));
    EXPECT_EQ(shell.quitRequested, 1);
    EXPECT_EQ(fake.drawn, std::vector<int32_t>{10});

    // A close request ends the loop in the pass that handles it.
    SetUp();
    fake.times = {10};
    // Close is handled in the first pass and ends the run there, so the key press behind it stays
    // queued.
    fake.messages = {{MessageKind::Close, 0}, keyDown('A')};
    runShowPasses(kLoop, kKestrelEnd);
    EXPECT_EQ(shell.quitRequested, 1);
    EXPECT_TRUE(fake.drawn.empty());
    EXPECT_EQ(fake.messages.size(), 1u);
}

TEST_F(ShowLoopTest, AnEscapeTapBetweenTwoFramesEndsTheLoop) {
    // Press and release both arrive before the loop looks at the key: the press still counts.
    fake.times = {10, 11};
    fake.messages = {keyDown('A'), keyDown(VK_ESCAPE), {MessageKind::KeyUp, VK_ESCAPE}, {MessageKind::KeyUp, 'A'}};
    runShowPasses(kLoop, kKestrelEnd);
    EXPECT_EQ(shell.quitRequested, 1);
    // The key is up again by the end, so the loop must have stopped on the press it saw in a pass,
    // not on the key's current state.
    EXPECT_EQ(shell.keyDown[VK_ESCAPE], 0);
    EXPECT_TRUE(fake.drawn.empty());
    EXPECT_EQ(showExitStatus(), 0);

    // Other keys tapped leave the show running.
    SetUp();
    // Two passes handle the tap, then frames 10 and 11 are drawn, and 22398, being past the end,
    // is drawn last.
    fake.times = {10, 11, 22398};
    fake.messages = {keyDown('A'), {MessageKind::KeyUp, 'A'}};
    runShowPasses(kLoop, kKestrelEnd);
    EXPECT_EQ(fake.drawn, (std::vector<int32_t>{10, 11, 22398}));
}

TEST_F(ShowLoopTest, AStopSignalEndsTheLoopLikeEscapeWithTheSignalsStatus) {
    struct Case {
        uint32_t signal;
        int status;
    } cases[] = {{1, 129}, {2, 130}, {15, 143}};  // SIGHUP, SIGINT, SIGTERM
    // The status is 128 plus the signal number: 15 gives 143.
    for (const Case& c : cases) {
        SetUp();
        fake.times = {10, 11};
        EXPECT_TRUE(showLoopPass(kLoop, kKestrelEnd));
        // The stop ends the loop in the pass that handles it, with no second frame, and the key
        // behind it is left queued.
        fake.messages = {{MessageKind::Stop, c.signal}, keyDown('A')};
        EXPECT_FALSE(showLoopPass(kLoop, kKestrelEnd));
        EXPECT_EQ(shell.quitRequested, 1);
        EXPECT_EQ(fake.drawn, std::vector<int32_t>{10});
        EXPECT_EQ(showExitStatus(), c.status) << "signal " << c.signal;
    }
}

TEST_F(ShowLoopTest, AStopSignalDuringLoadingRestoresTheDisplayAndExitsWithItsStatus) {
    shell.loadProgressEnabled = 1;
    fake.messages = {keyDown('A'), {MessageKind::Stop, 15}};
    // The first report handles only the key press, one message per report.
    loadingProgressPass(0.2f, kLoading);
    EXPECT_TRUE(fake.endCalls.empty());
    loadingProgressPass(0.3f, kLoading);
    // The second report handles the stop and calls restore before exit, in that order.
    EXPECT_EQ(fake.endCalls, (std::vector<std::string>{"restore display", "exit 143"}));
    EXPECT_TRUE(fake.drawn.empty());
}

// Once enabled, each report handles one queued message if there is one and otherwise draws the
// progress times 1000, truncated. Before that, a report does nothing at all.
TEST_F(ShowLoopTest, LoadingHookDrawsOneFramePerReportOnceEnabled) {
    fake.messages = {keyDown('A')};
    loadingProgressPass(0.5f, kLoading);  // before the main project loads: nothing at all
    EXPECT_EQ(fake.messages.size(), 1u);
    EXPECT_TRUE(fake.drawn.empty());

    shell.loadProgressEnabled = 1;
    loadingProgressPass(0.5f, kLoading);  // the waiting message, no frame
    EXPECT_EQ(shell.keyDown['A'], 1);
    EXPECT_TRUE(fake.drawn.empty());
    loadingProgressPass(0.5f, kLoading);
    loadingProgressPass(0.9f, kLoading);
    EXPECT_EQ(fake.drawn, (std::vector<int32_t>{500, 899}));  // 0.9f is just below 0.9
    EXPECT_TRUE(fake.endCalls.empty());
}

TEST_F(ShowLoopTest, EscapeDuringLoadingRestoresTheDisplayAndExitsWithZero) {
    // Escape held down before loading is enabled is ignored until the enabling flag is set.
    shell.keyDown[VK_ESCAPE] = 1;
    loadingProgressPass(0.5f, kLoading);
    EXPECT_TRUE(fake.endCalls.empty()) << "nothing ends before the main project loads";

    shell.loadProgressEnabled = 1;
    fake.messages = {keyDown('A')};
    loadingProgressPass(0.5f, kLoading);
    // Once enabled, the held Escape ends the program at once, before the queued 'A' is handled.
    EXPECT_EQ(fake.endCalls, (std::vector<std::string>{"restore display", "exit 0"}));
    EXPECT_TRUE(fake.drawn.empty());
    EXPECT_EQ(fake.messages.size(), 1u) << "no message is handled on the way out";

    // A tap during loading: the release came before the next report.
    SetUp();
    shell.loadProgressEnabled = 1;
    fake.messages = {keyDown(VK_ESCAPE), {MessageKind::KeyUp, VK_ESCAPE}};
    loadingProgressPass(0.5f, kLoading);
    // The press was handled by the first report and the release by the second, yet the program
    // still ends on this report.
    loadingProgressPass(0.5f, kLoading);
    EXPECT_EQ(fake.endCalls, (std::vector<std::string>{"restore display", "exit 0"}));
    EXPECT_TRUE(fake.drawn.empty());
}

TEST_F(ShowLoopTest, ACloseRequestDuringLoadingEndsTheShowBeforeItsFirstFrame) {
    shell.loadProgressEnabled = 1;
    fake.messages = {{MessageKind::Close, 0}};
    loadingProgressPass(0.3f, kLoading);
    // The first report handled the Close, and this one draws 400 because a close only sets quit
    // during loading.
    loadingProgressPass(0.4f, kLoading);  // loading goes on
    EXPECT_EQ(shell.quitRequested, 1);
    EXPECT_TRUE(fake.endCalls.empty());
    EXPECT_EQ(fake.drawn, std::vector<int32_t>{400});

    fake.drawn.clear();
    fake.times = {0};
    fake.messages = {keyDown('A')};
    // Quit is already set, so the loop makes no pass and handles no message.
    runShowPasses(kLoop, kKestrelEnd);
    EXPECT_TRUE(fake.drawn.empty());
    EXPECT_EQ(fake.messages.size(), 1u) << "the loop makes no pass at all";
}

}  // namespace
