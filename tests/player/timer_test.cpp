#include <gtest/gtest.h>

#include <initializer_list>

#include "movie/records.h"
#include "player/timer.h"

namespace {

Timer startedAt(int ms)
{
    Timer timer;
    timer.tickAt(ms);
    timer.startMs = timer.currentMs;
    return timer;
}

TEST(Timer, NewTimerHoldsZeros)
{
    const Timer timer;
    EXPECT_EQ(timer.currentMs, 0);
    EXPECT_EQ(timer.previousMs, 0);
    EXPECT_EQ(timer.startMs, 0);
    EXPECT_EQ(timer.seconds, 0);
    EXPECT_EQ(timer.deltaTime(), 0.0f);
}

TEST(Timer, StepIsClampedBetweenTenAndHundredMilliseconds)
{
    struct Case {
        const char* name;
        int from, to;
        float dt;
        int seconds;
    };
    const Case cases[] = {
        {"a wrap from 900 to 100", 900, 100, 0.1f, 1},
        {"two ticks in one millisecond", 500, 500, 0.01f, 0},
        {"a step of 40 ms", 500, 540, 0.04f, 0},
        {"a step of 5 ms is kept", 500, 505, 0.005f, 0},
        {"a wrap of 30 ms", 990, 20, 0.03f, 1},
    };
    for (const Case& c : cases) {
        Timer timer = startedAt(c.from);
        const int before = timer.seconds;
        timer.tickAt(c.to);
        EXPECT_FLOAT_EQ(timer.deltaTime(), c.dt) << c.name;
        EXPECT_EQ(timer.seconds - before, c.seconds) << c.name;
    }
}

TEST(Timer, ElapsedCountsSecondsOnlyByTheWrap)
{
    Timer timer = startedAt(250);
    for (int ms : {600, 900, 300, 750}) {
        timer.tickAt(ms);
    }
    EXPECT_FLOAT_EQ(timer.elapsed(), 1.5f);
}

TEST(Timer, AStallIsCountedShortByItsWholeSeconds)
{
    // 1.3 s pass between the ticks, but only the millisecond parts are seen.
    Timer timer = startedAt(100);
    timer.tickAt(400);
    EXPECT_NEAR(timer.elapsed(), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(timer.deltaTime(), 0.1f);
}

TEST(Timer, StartReadsTheClock)
{
    Timer timer;
    timer.start();
    EXPECT_EQ(timer.startMs, timer.currentMs);
    EXPECT_FLOAT_EQ(timer.elapsed(), 0.0f);
}

class SequenceLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        first.duration = 10.0f;
        second.duration = 5.0f;
    }
    Sequence first;
    Sequence second;
    std::vector<Sequence*> sequences{&first, &second};
};

TEST_F(SequenceLookup, FindsTheSequenceAndItsLocalTime)
{
    struct Case {
        float t;
        Sequence* expected;
        float local;
    };
    const Case cases[] = {
        {3.0f, &first, 3.0f},   {12.0f, &second, 2.0f}, {10.0f, &second, -5.0f}, {15.0f, &second, 0.0f},
        {16.0f, &second, 1.0f}, {25.0f, &second, 10.0f}, {0.0f, &second, -15.0f},
    };
    for (const Case& c : cases) {
        Sequence* sequence = nullptr;
        float local = 99.0f;
        findSequenceAt(sequences, c.t, sequence, local);
        EXPECT_EQ(sequence, c.expected) << "t = " << c.t;
        EXPECT_FLOAT_EQ(local, c.local) << "t = " << c.t;
    }
}

TEST_F(SequenceLookup, ZeroDurationIsNeverMatched)
{
    Sequence empty;
    empty.duration = 0.0f;
    const std::vector<Sequence*> withEmpty{&first, &empty, &second};
    Sequence* sequence = nullptr;
    float local = 0.0f;
    findSequenceAt(withEmpty, 10.0f, sequence, local);
    EXPECT_EQ(sequence, &second);
    findSequenceAt(withEmpty, 11.0f, sequence, local);
    EXPECT_EQ(sequence, &second);
    EXPECT_FLOAT_EQ(local, 1.0f);
}

TEST(SequenceLookupWithoutSequences, GivesNoSequence)
{
    Sequence* sequence = reinterpret_cast<Sequence*>(0x1);
    float local = 0.0f;
    findSequenceAt({}, 4.0f, sequence, local);
    EXPECT_EQ(sequence, nullptr);
    EXPECT_FLOAT_EQ(local, 4.0f);
}

}  // namespace
