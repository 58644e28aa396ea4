/*
 * Drives Timer with fixed millisecond readings through tickAt rather than the real clock, and
 * checks findSequenceAt, which maps a movie time onto sequences laid end to end. deltaTime is the
 * last step in seconds, capped at 0.1, and a step of zero or less reads as 0.01. elapsed is the
 * unclamped time since startMs. The lookup returns a sequence and a local time through
 * out-parameters, keeps the last sequence past the end and gives nullptr for an empty list.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "movie/records.h"
#include "player/timer.h"

namespace {

// Makes the first reading the start, so elapsed counts from ms and the next tickAt measures its
// step from it.
Timer startedAt(long long ms)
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
    EXPECT_EQ(timer.deltaTime(), 0.0f);
}

TEST(Timer, StepIsAtMostAHundredMillisecondsAndNeverZeroOrLess)
{
    struct Case {
        const char* name;
        long long from, to;
        float dt;
    };
    // A backward or zero step gives 0.01, not zero or less; the last case checks that a 16 ms step
    // survives far from zero.
    const Case cases[] = {
        {"a step of 200 ms", 900, 1100, 0.1f},
        {"two ticks in one millisecond", 500, 500, 0.01f},
        {"a step of 40 ms", 500, 540, 0.04f},
        {"a step of 5 ms is kept", 500, 505, 0.005f},
        {"a step of 1 ms is kept", 500, 501, 0.001f},
        {"a reading before the last", 500, 400, 0.01f},
        {"a step across a whole second", 990, 1020, 0.03f},
        {"a stall of five seconds", 1000, 6000, 0.1f},
        {"a clock far from its start", 86400000000LL, 86400000016LL, 0.016f},
    };
    for (const Case& c : cases) {
        Timer timer = startedAt(c.from);
        timer.tickAt(c.to);
        EXPECT_FLOAT_EQ(timer.deltaTime(), c.dt) << c.name;
    }
}

TEST(Timer, ElapsedIsTheTimeSinceTheStart)
{
    Timer timer = startedAt(250);
    for (long long ms : {600, 900, 1300, 1750}) {
        timer.tickAt(ms);
    }
    // (1750 - 250) / 1000 = 1.5. Each step here exceeds 100 ms, so summing the clamped steps would
    // give only 0.4.
    EXPECT_FLOAT_EQ(timer.elapsed(), 1.5f);
}

// A busy machine or a suspended process stops the frames for a while; the movie must
// then be as far on as the clock.
TEST(Timer, AStallMovesTheMovieOnByItsWholeLength)
{
    Timer timer = startedAt(100);
    long long now = 100;
    for (int frame = 0; frame < 60; ++frame) {
        now += 16;
        timer.tickAt(now);
    }
    // Sixty frames of 16 ms give 0.96 s before the stall.
    const float before = timer.elapsed();
    now += 5000;
    timer.tickAt(now);
    EXPECT_NEAR(timer.elapsed() - before, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(timer.deltaTime(), 0.1f);
    now += 16;
    timer.tickAt(now);
    EXPECT_NEAR(timer.elapsed(), 0.96f + 5.0f + 0.016f, 1e-3f);
    EXPECT_FLOAT_EQ(timer.deltaTime(), 0.016f);
}

TEST(Timer, StartReadsTheClock)
{
    Timer timer;
    timer.start();
    // The real clock gives no known value to compare with, only a positive one.
    EXPECT_GT(timer.startMs, 0);
    EXPECT_EQ(timer.startMs, timer.currentMs);
    EXPECT_FLOAT_EQ(timer.elapsed(), 0.0f);
}

void expectFound(const std::vector<Sequence*>& list, float t, const Sequence* expected, float expectedLocal,
                 const std::string& name)
{
    // Both outputs are preset, local to 99, so a lookup that leaves one untouched fails unless 99
    // is expected.
    Sequence* sequence = nullptr;
    float local = 99.0f;
    findSequenceAt(list, t, sequence, local);
    EXPECT_EQ(sequence, expected) << name;
    EXPECT_FLOAT_EQ(local, expectedLocal) << name;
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
        const char* name;
        float t;
        Sequence* expected;
        float local;
    };
    // A boundary belongs to the sequence it starts; past the end the last one keeps running, e.g.
    // 25 - 10 = 15.
    const Case cases[] = {
        {"the first frame", 0.0f, &first, 0.0f},
        {"inside the first", 3.0f, &first, 3.0f},
        {"on the boundary", 10.0f, &second, 0.0f},
        {"inside the second", 12.0f, &second, 2.0f},
        {"at the end of the movie", 15.0f, &second, 5.0f},
        {"past the end", 16.0f, &second, 6.0f},
        {"long past the end", 25.0f, &second, 15.0f},
    };
    for (const Case& c : cases) {
        expectFound(sequences, c.t, c.expected, c.local, c.name);
    }
}

// Boundaries that add up from short durations still hand over exactly, with no
// frame in between that matches nothing.
TEST_F(SequenceLookup, EveryBoundaryOfManyShortSequencesStartsTheNextOne)
{
    std::vector<Sequence> shorts(80);
    std::vector<Sequence*> list;
    for (Sequence& s : shorts) {
        s.duration = 0.1f;
        list.push_back(&s);
    }
    list.push_back(&second);
    // Starts are summed in float in list order, and each must give its own sequence at local time
    // exactly 0.
    float start = 0.0f;
    for (size_t i = 0; i < list.size(); ++i) {
        expectFound(list, start, list[i], 0.0f, "boundary " + std::to_string(i));
        start += list[i]->duration;
    }
}

TEST_F(SequenceLookup, DurationsOfZeroOrLessAreNeverMatched)
{
    struct Case {
        const char* name;
        float duration;
        float t;
        Sequence* expected;
        float local;
    };
    Sequence between;
    const std::vector<Sequence*> list{&first, &between, &second};
    const Case cases[] = {
        {"zero, at its start", 0.0f, 10.0f, &second, 0.0f},
        {"zero, after it", 0.0f, 11.0f, &second, 1.0f},
        // It still counts towards the starts after it: the next one starts at 8.
        {"negative, where the one before still plays", -2.0f, 9.0f, &first, 9.0f},
        {"negative, after the one before", -2.0f, 10.0f, &second, 2.0f},
        {"negative, past the end", -2.0f, 14.0f, &second, 6.0f},
    };
    for (const Case& c : cases) {
        // With -2, t = 14 lies past second's own end at 13, so local 6 exceeds its duration.
        between.duration = c.duration;
        expectFound(list, c.t, c.expected, c.local, c.name);
    }
}

TEST(SequenceLookupOfALastSequenceWithoutLength, PlaysItPastTheEndFromItsStart)
{
    Sequence first;
    first.duration = 4.0f;
    Sequence last;
    last.duration = 0.0f;
    // first ends at 4, so t = 6 gives last at local 2 despite its duration of 0.
    expectFound({&first, &last}, 6.0f, &last, 2.0f, "past the end");
}

TEST(SequenceLookupWithoutSequences, GivesNoSequence)
{
    // A non-null sentinel that is never dereferenced, so the test sees the lookup clear it.
    Sequence* sequence = reinterpret_cast<Sequence*>(0x1);
    float local = 0.0f;
    findSequenceAt({}, 4.0f, sequence, local);
    EXPECT_EQ(sequence, nullptr);
    EXPECT_FLOAT_EQ(local, 4.0f);
}

}  // namespace
