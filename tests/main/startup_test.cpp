#include "main/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "host/fake_host.hpp"

namespace plenora::startup {
namespace {

// Ignores the options and finishes the job on the calling thread before it returns, so tests can
// count steps in plain locals.
host::Result<void> run_inline(const host::ThreadOptions&, std::function<void()> job) {
    job();
    return {};
}

// The name is read back through the app in TheApplicationIsBuiltFromTheRecord, which shows that
// the config passed from one step to the next.
host::Result<host::Config> named_config() {
    host::Config config;
    config.product_name = "Plenora";
    return config;
}

// Drops the builder and moves the config into the fake core, from which app.config() later serves
// it to the run step.
host::Result<host::App> fake_app(host::AppBuilder, host::Config config) {
    return host::App(std::make_shared<testing::FakeAppCore>(std::move(config)));
}

host::Result<int> exit_zero(const host::App&) { return 0; }

struct Outcome {
    int status;
    std::string diagnostics;
};

// Each call gets a new builder and stream, so the diagnostics hold the output of that run alone.
Outcome start_with(const Steps& steps) {
    std::ostringstream diagnostics;
    const int status = start(host::AppBuilder{}, steps, diagnostics);
    return {status, diagnostics.str()};
}

// Each failing step stops start-up at once with its own diagnostic, and no
// later step runs.
TEST(Startup, EachFailureWritesItsDiagnosticAndStops) {
    // Each row sets one fail flag. steps_run includes the step that fails: a failing build is the
    // second of the three counted steps, so it gives 2.
    struct Case {
        const char* name;
        bool fail_thread, fail_record, fail_build, fail_run;
        const char* diagnostic;
        int steps_run;  // of record, build, run
    };
    const Case cases[] = {
        {"thread", true, false, false, false,
         "unable to create thread with 8MiB stack: Resource temporarily unavailable\n", 0},
        {"record", false, true, false, false, "the version is not a semantic version\n", 1},
        {"build", false, false, true, false, "Plenora couldn't start: cannot open display\n", 2},
        {"setup", false, false, false, true,
         "Failed to setup app: the web view could not be created\n", 3},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each row counts from zero; the lambdas below hold it by
        // reference.
        int steps_run = 0;
        const Steps steps{
            .run_on_thread = [&](const host::ThreadOptions& options,
                                 std::function<void()> job) -> host::Result<void> {
                // Returns without calling the job, so the config step is never entered and the
                // count stays 0.
                if (c.fail_thread) return host::fail("Resource temporarily unavailable");
                return run_inline(options, std::move(job));
            },
            .build_config = [&]() -> host::Result<host::Config> {
                // Counted before the failure check, so that a step which fails still shows as
                // reached.
                ++steps_run;
                if (c.fail_record) return host::fail("the version is not a semantic version");
                return named_config();
            },
            .build_app = [&](host::AppBuilder builder,
                             host::Config config) -> host::Result<host::App> {
                ++steps_run;
                if (c.fail_build) return host::fail("cannot open display");
                return fake_app(std::move(builder), std::move(config));
            },
            .run = [&](const host::App&) -> host::Result<int> {
                ++steps_run;
                if (c.fail_run) return host::fail("the web view could not be created");
                return 0;
            },
        };
        const auto outcome = start_with(steps);
        // Any non-zero status passes; the exact failure code isn't fixed here.
        EXPECT_NE(outcome.status, EXIT_SUCCESS) << c.name;
        EXPECT_EQ(outcome.diagnostics, c.diagnostic) << c.name;
        EXPECT_EQ(steps_run, c.steps_run) << c.name;
    }
}

TEST(Startup, NormalEndReturnsTheLoopsCodeSilently) {
    // The 3 shows that a non-zero code from the loop is passed on as it is and isn't reported as a
    // failed start.
    for (int code : {0, 3}) {
        // Initialised by position, so the order must match the members of Steps: thread runner,
        // config, app, run.
        const Steps steps{run_inline, named_config, fake_app,
                          [code](const host::App&) -> host::Result<int> { return code; }};
        const auto outcome = start_with(steps);
        EXPECT_EQ(outcome.status, code);
        EXPECT_EQ(outcome.diagnostics, "");
    }
}

TEST(Startup, TheApplicationIsBuiltFromTheRecord) {
    std::string seen;
    const Steps steps{run_inline, named_config, fake_app,
                      [&](const host::App& app) -> host::Result<int> {
                          seen = app.config().product_name;
                          return 0;
                      }};
    EXPECT_EQ(start_with(steps).status, 0);
    EXPECT_EQ(seen, "Plenora");
}

#if defined(__GLIBC__)
// Threads default to the stack rlimit, often 8 MiB itself; a different default
// shows that the size is set rather than inherited.
class OtherDefaultStack {
public:
    // Saves the process-wide default stack size and replaces it with 1 MiB (1u << 20 is 1048576
    // bytes). If the defaults can't be read, saved_ stays 0 and nothing is changed.
    OtherDefaultStack() {
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) != 0) return;
        pthread_attr_getstacksize(&attr, &saved_);
        pthread_attr_setstacksize(&attr, 1u << 20);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    ~OtherDefaultStack() {
        pthread_attr_t attr;
        // Testing saved_ first means attr isn't initialised when there is nothing to restore, so
        // there is nothing to destroy either.
        if (saved_ == 0 || pthread_getattr_default_np(&attr) != 0) return;
        pthread_attr_setstacksize(&attr, saved_);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }

private:
    std::size_t saved_ = 0;
};
#endif

// With the real thread runner the record is built off the main thread, on a
// stack of exactly 8 MiB, and the main thread has waited for it.
TEST(Startup, TheRecordIsBuiltOnAnEightMebibyteStack) {
#if defined(__GLIBC__)
    // Must exist before start_with() creates the thread; its destructor restores the default when
    // the test ends.
    const OtherDefaultStack other_default;
#endif
    const auto main_thread = std::this_thread::get_id();
    std::thread::id builder_thread;
    [[maybe_unused]] std::size_t stack_size = 0;  // measured under glibc only
    const Steps steps{
        .run_on_thread = host::run_on_thread,
        .build_config = [&]() -> host::Result<host::Config> {
            // Written on the other thread and read here after start() returns, which relies on
            // start() having waited for that thread.
            builder_thread = std::this_thread::get_id();
#if defined(__GLIBC__)
            pthread_attr_t attr;
            // Asks for the attributes of the running thread itself, not the process defaults that
            // OtherDefaultStack changed.
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &stack_size);
                pthread_attr_destroy(&attr);
            }
#endif
            return named_config();
        },
        .build_app = fake_app,
        .run = exit_zero,
    };
    EXPECT_EQ(start_with(steps).status, 0);
    // A default-constructed id stands for no thread, so this proves that the config step ran at
    // all.
    EXPECT_NE(builder_thread, std::thread::id());
    EXPECT_NE(builder_thread, main_thread);
#if defined(__GLIBC__)
    EXPECT_EQ(stack_size, kContextStackSize);
#endif
    // Pins the constant itself at 8388608 bytes, also on platforms where the stack isn't measured.
    EXPECT_EQ(kContextStackSize, 8u * 1024 * 1024);
}

TEST(Thread, AStackTheSystemRefusesFailsWithItsDescriptionAndRunsNothing) {
#if defined(_WIN32)
    GTEST_SKIP() << "winpthreads rounds any stack size up, and Wine grants even 64 TiB: "
                    "no size is refused here";
#endif
    bool ran = false;
    // Asks for a one-byte stack, below the minimum that POSIX threads accept.
    const auto result = host::run_on_thread({1, "too-small"}, [&] { ran = true; });
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    // The job must not run inline as a fallback either.
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace plenora::startup
