// Running out of memory ends the process with its message and exit code 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>

#include "kit/fatal.h"

namespace {

// An allocation no machine can give, as operator new meets it. The sanitizer build's
// allocator reports such a failure itself and never calls the new-handler, so there
// the handler is called as operator new would call it.
void allocateTooMuch()
{
#if defined(__SANITIZE_ADDRESS__)
    std::get_new_handler()();
#else
    volatile std::size_t huge = std::size_t(1) << 62;
    char* bytes = new char[huge];
    std::printf("allocated %p\n", static_cast<void*>(bytes));
#endif
}

TEST(OutOfMemoryDeathTest, AFailedAllocationEndsWithTheFileBeingLoaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const Case cases[] = {
        {"nothing being loaded", [] { allocateTooMuch(); }, "^Out of memory\n$"},
        {"a file being loaded",
         [] {
             const LoadingFile movie("films/a movie.xmo");
             allocateTooMuch();
         },
         "^Out of memory while loading films/a movie\\.xmo\n$"},
        {"a file loaded while another is",
         [] {
             const LoadingFile movie("a.xmo");
             const LoadingFile font("b.txf");
             allocateTooMuch();
         },
         "^Out of memory while loading b\\.txf\n$"},
        {"after the inner load ended",
         [] {
             const LoadingFile movie("a.xmo");
             { const LoadingFile font("b.txf"); }
             allocateTooMuch();
         },
         "^Out of memory while loading a\\.xmo\n$"},
        {"after every load ended",
         [] {
             { const LoadingFile movie("a.xmo"); }
             allocateTooMuch();
         },
         "^Out of memory\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                installOutOfMemoryExit();
                c.run();
            },
            testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

// What runs at exit may fail to allocate as well; that ends the process at once, with
// the first message alone.
TEST(OutOfMemoryDeathTest, RunningOutAgainWhileEndingWritesNothingMore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installOutOfMemoryExit();
            std::atexit([] { allocateTooMuch(); });
            const LoadingFile sound("a.ogg");
            allocateTooMuch();
        },
        testing::ExitedWithCode(1), "^Out of memory while loading a\\.ogg\n$");
}

}  // namespace
